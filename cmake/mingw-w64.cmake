# SPDX-License-Identifier: MIT
# Cross-compiles nettell for Windows with Debian's mingw-w64 for
# NETTELL_TRIPLET (x86_64-w64-mingw32, i686-w64-mingw32), which the preset
# names with NETTELL_CPU and NETTELL_RUNS, and runs its programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NETTELL_CPU})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NETTELL_TRIPLET NETTELL_CPU NETTELL_RUNS)
# The POSIX thread model: GoogleTest needs std::mutex, which GCC 12's win32
# model lacks. nettell starts no thread and links the runtime statically.
set(CMAKE_C_COMPILER ${NETTELL_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NETTELL_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NETTELL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit programs run under Wine's 64-bit loader itself (Debian's wine
# script would start the 32-bit one first where wine32 is installed),
# 32-bit ones under wine, itself a 32-bit x86 program: where the kernel
# refuses those (wine/read), nothing here runs them, and the tests read
# them as files. The configure step stops where Wine does not run them.
if(NETTELL_CPU STREQUAL "x86_64")
  find_program(NETTELL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
else()
  find_program(NETTELL_WINE wine)
endif()
if(NETTELL_RUNS STREQUAL "wine/read")
  include(${CMAKE_CURRENT_LIST_DIR}/kernel-x86-32.cmake)
  set(NETTELL_READ_ONLY ${NETTELL_KERNEL_REFUSES_X86_32})
endif()
# Every program starts with Wine's address space fixed (setarch -R): Debian's
# Wine has no preloader, so the kernel may place the loader's heap over the
# page of Wine's shared user data (0x7ffe0000), and the start then fails,
# now and then. A script in the build folder runs it so.
set(NETTELL_RUNNER ${NETTELL_WINE})
find_program(NETTELL_SETARCH setarch)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_WINE})
if(NETTELL_WINE AND NETTELL_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine)
  file(WRITE ${CMAKE_CROSSCOMPILING_EMULATOR}
    "#!/bin/sh\nexec ${NETTELL_SETARCH} -R ${NETTELL_WINE} \"$@\"\n")
  file(CHMOD ${CMAKE_CROSSCOMPILING_EMULATOR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
