# SPDX-License-Identifier: MIT
# Cross-compiles nettell for another CPU's Linux on glibc with Debian's
# cross toolchain for NETTELL_TRIPLET (g++-TRIPLET), which the including
# file names with the CPU (CMAKE_SYSTEM_PROCESSOR) and what runs its
# programs here, if anything must.
set(CMAKE_SYSTEM_NAME Linux)

# C as well as C++: GoogleTest's own project asks for both.
set(CMAKE_C_COMPILER ${NETTELL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${NETTELL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
