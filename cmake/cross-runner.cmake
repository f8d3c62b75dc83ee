# SPDX-License-Identifier: MIT
# What runs a Linux cross build's programs here, as NETTELL_RUNS says:
#
#   native          this machine, as they are
#   qemu-CPU        QEMU's user mode (qemu-CPU-static, called directly: no
#                   binfmt registration is needed), over the CPU's C library
#                   in the machine's multiarch tree (libc6:ARCH, as on that
#                   CPU's Debian) where it is installed; else over the cross
#                   toolchain's own, the one the program was linked against,
#                   with /usr/TRIPLET as the root where QEMU looks for the
#                   loader and libraries first
#   native/qemu-CPU the first where the kernel runs 32-bit x86 programs, the
#                   second where it refuses them
#
# The configure step stops where the runner does not run its programs.
set(runs ${NETTELL_RUNS})
if(runs MATCHES "^(.*)/(.*)$")
  include(${CMAKE_CURRENT_LIST_DIR}/kernel-x86-32.cmake)
  if(NETTELL_KERNEL_REFUSES_X86_32)
    set(runs ${CMAKE_MATCH_2})
  else()
    set(runs ${CMAKE_MATCH_1})
  endif()
endif()
if(runs MATCHES "^qemu-")
  find_program(NETTELL_QEMU ${runs}-static)
  set(NETTELL_RUNNER ${NETTELL_QEMU})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_QEMU})
  execute_process(COMMAND ${NETTELL_TRIPLET}-gcc -print-multiarch
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A static program (musl-static.cmake) loads no library: QEMU alone, which
  # is itself static and runs in an empty root too.
  if(NOT NETTELL_STATIC_PROGRAMS AND (NOT multiarch OR NOT EXISTS /usr/lib/${multiarch}/libc.so.6))
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/qemu)
    file(WRITE ${CMAKE_CROSSCOMPILING_EMULATOR}
      "#!/bin/sh\nexec ${NETTELL_QEMU} -L /usr/${NETTELL_TRIPLET} \"$@\"\n")
    file(CHMOD ${CMAKE_CROSSCOMPILING_EMULATOR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endif()
