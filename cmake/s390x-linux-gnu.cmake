# SPDX-License-Identifier: MIT
# 64-bit IBM Z Linux on glibc, big-endian, run under QEMU's user mode:
# cmake --preset s390x. Debian's s390x C library cannot be installed beside
# this machine's (its multiarch versions differ), so the programs load the
# cross toolchain's own (libc6-s390x-cross), through qemu-s390x.sh.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(NETTELL_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-s390x.sh)
