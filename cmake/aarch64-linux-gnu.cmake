# SPDX-License-Identifier: MIT
# arm64 Linux on glibc, run under QEMU's user mode: cmake --preset arm64.
# The programs load the arm64 C library of the machine's own multiarch tree
# (libc6:arm64, after dpkg --add-architecture arm64), as on an arm64 Debian.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NETTELL_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64.cmake)
