# SPDX-License-Identifier: MIT
# 32-bit x86 Linux on glibc: cmake --preset i386. An x86-64 machine runs the
# programs itself, on the i386 C library of its multiarch tree (libc6:i386,
# after dpkg --add-architecture i386), as on an i386 Debian: no emulator.
# Where its kernel refuses 32-bit programs, QEMU's user mode runs them, on
# the same C library.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NETTELL_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/kernel-x86-32.cmake)
if(NETTELL_KERNEL_REFUSES_X86_32)
  find_program(NETTELL_QEMU qemu-i386-static)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_QEMU})
endif()
