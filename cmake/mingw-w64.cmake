# SPDX-License-Identifier: MIT
# Cross-compiles nettell for Windows with Debian's mingw-w64 for
# NETTELL_TRIPLET (x86_64-w64-mingw32, i686-w64-mingw32), which the preset
# names with NETTELL_CPU and NETTELL_RUNS (cross-runner.cmake): Wine runs
# its programs, and where the kernel runs no 32-bit x86 program, no 32-bit
# Wine does, and the tests read them as files.
set(CMAKE_SYSTEM_NAME Windows)
# The POSIX thread model: GoogleTest needs std::mutex, which GCC 12's win32
# model lacks. nettell starts no thread and links the runtime statically.
set(CMAKE_C_COMPILER ${NETTELL_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NETTELL_TRIPLET}-windres)
include(${CMAKE_CURRENT_LIST_DIR}/cross-runner.cmake)
