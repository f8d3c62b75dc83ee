# SPDX-License-Identifier: MIT
# Cross-compiles nettell for arm64 Linux on glibc with Debian's cross
# toolchain (crossbuild-essential-arm64), and runs what it builds under
# QEMU's user mode: cmake --preset arm64. The programs load the arm64 C
# library of the machine's own multiarch tree (libc6:arm64, after dpkg
# --add-architecture arm64), as on an arm64 Debian.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NETTELL_TRIPLET aarch64-linux-gnu)

# C as well as C++: GoogleTest's own project asks for both.
set(CMAKE_C_COMPILER ${NETTELL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${NETTELL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64.cmake)
