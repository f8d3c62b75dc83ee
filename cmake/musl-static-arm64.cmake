# SPDX-License-Identifier: MIT
# One static executable for arm64 Linux on musl: Debian's arm64 cross
# compiler over the headers and C library of musl-dev:arm64, with what it
# builds run under QEMU's user mode: cmake --preset static-arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
include(${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/musl-static.cmake)
