# SPDX-License-Identifier: MIT
# The cross toolchains' common part: the preset's NETTELL_TRIPLET, _CPU,
# _RUNS and _CPU_FLAGS, for try_compile's projects too; the compiler's
# tree; and what runs the programs here, as platforms.txt's runs column
# says. QEMU is called directly (no binfmt), over the CPU's C library where
# it is installed, else the cross toolchain's under /usr/TRIPLET: the two
# mixed would not start; for Windows, it runs 32-bit Wine's loader
# (qemu-wine.cmake).
set(CMAKE_SYSTEM_PROCESSOR ${NETTELL_CPU})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NETTELL_TRIPLET NETTELL_CPU NETTELL_RUNS
  NETTELL_CPU_FLAGS)
# The row's own flags for its CPU (platforms.txt's flags column): in every
# compile and, through CMAKE_CXX_FLAGS, every link and check.
# (Set, not appended: CMake reads a toolchain file more than once.)
if(NETTELL_CPU_FLAGS AND NOT NETTELL_COMPILER_HAS_CPU_FLAGS)
  set(CMAKE_C_FLAGS_INIT "${NETTELL_CPU_FLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${NETTELL_CPU_FLAGS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${NETTELL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(runs ${NETTELL_RUNS})
set(NETTELL_RUNNER "this machine")
set(NETTELL_KERNEL_REFUSES_X86_32 OFF)
if(runs MATCHES "^(.*)/(.*)$")
  set(runs ${CMAKE_MATCH_1})
  set(refused ${CMAKE_MATCH_2})
  if(EXISTS /lib/ld-linux.so.2)  # the i386 C library's loader, tried
    execute_process(COMMAND /lib/ld-linux.so.2 --help RESULT_VARIABLE ran OUTPUT_QUIET ERROR_QUIET)
    if(NOT ran STREQUAL "0")
      set(NETTELL_KERNEL_REFUSES_X86_32 ON)
      set(runs ${refused})
    endif()
  endif()
endif()

# nettell_runner(COMMAND...): runs each program under COMMAND, through a
# script in the build folder.
function(nettell_runner)
  list(JOIN ARGN " " command)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/runner PARENT_SCOPE)
  file(WRITE ${CMAKE_BINARY_DIR}/runner "#!/bin/sh\nexec ${command} \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/runner PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
if(runs STREQUAL "read")
  set(NETTELL_READ_ONLY ON)
elseif(runs MATCHES "^qemu-" AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
  include(${CMAKE_CURRENT_LIST_DIR}/qemu-wine.cmake)  # Wine's loader under QEMU
elseif(runs MATCHES "^qemu-")
  find_program(NETTELL_QEMU ${runs}-static)
  set(NETTELL_RUNNER ${NETTELL_QEMU})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_QEMU})
  execute_process(COMMAND ${NETTELL_TRIPLET}-gcc -print-multiarch
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT NETTELL_STATIC_PROGRAMS AND NOT EXISTS /usr/lib/${multiarch}/libc.so.6)
    nettell_runner(${NETTELL_QEMU} -L /usr/${NETTELL_TRIPLET})
  endif()
elseif(runs STREQUAL "wine")
  if(NETTELL_CPU STREQUAL "x86_64")
    find_program(NETTELL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  else()
    find_program(NETTELL_WINE wine)
  endif()
  # Its address space fixed (setarch -R): Debian's Wine has no preloader,
  # and where the kernel puts the loader's heap over Wine's shared user data
  # (0x7ffe0000), a start fails.
  set(NETTELL_RUNNER ${NETTELL_WINE})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_WINE})
  find_program(NETTELL_SETARCH setarch)
  if(NETTELL_WINE AND NETTELL_SETARCH)
    nettell_runner(${NETTELL_SETARCH} -R ${NETTELL_WINE})
  endif()
  # Wine's wineboot for the prefix its programs run in (--init makes it).
  file(WRITE ${CMAKE_BINARY_DIR}/wineboot
    "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' wineboot \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/wineboot PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
