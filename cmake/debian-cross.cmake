# SPDX-License-Identifier: MIT
# Cross-compiles nettell for another CPU's Linux on glibc with Debian's
# cross compiler for NETTELL_TRIPLET (g++-TRIPLET), which the preset names
# with NETTELL_CPU and NETTELL_RUNS (cross-runner.cmake).
set(CMAKE_SYSTEM_NAME Linux)
# C as well as C++: GoogleTest's own project asks for both.
set(CMAKE_C_COMPILER ${NETTELL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++)
include(${CMAKE_CURRENT_LIST_DIR}/cross-runner.cmake)
