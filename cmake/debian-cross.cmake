# SPDX-License-Identifier: MIT
# Cross-compiles nettell for another CPU's Linux on glibc with Debian's
# cross toolchain (g++-TRIPLET): each such preset names, from platforms.txt,
#
#   NETTELL_TRIPLET  the compiler's triplet, aarch64-linux-gnu
#   NETTELL_CPU      the CPU as CMake and uname -m name it, aarch64
#   NETTELL_RUNS     what runs its programs here (cross-runner.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${NETTELL_CPU})
# The configure step's test projects read this file again, without the
# cache: they are handed the three.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NETTELL_TRIPLET NETTELL_CPU NETTELL_RUNS)

# C as well as C++: GoogleTest's own project asks for both.
set(CMAKE_C_COMPILER ${NETTELL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${NETTELL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/cross-runner.cmake)
