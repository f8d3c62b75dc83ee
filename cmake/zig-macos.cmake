# SPDX-License-Identifier: MIT
# Compiles and links nettell for macOS with zig, which carries macOS's C
# headers and the link stubs of its system library. The program cannot run
# here: the build proves that the sources compile and link against macOS's
# C library. Included by macos-arm64.cmake and macos-x86_64.cmake, which
# name the target.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${NETTELL_MACOS_ARCH})
set(NETTELL_ZIG_TARGET ${NETTELL_ZIG_ARCH}-macos)
set(NETTELL_READ_ONLY ON)  # nothing here runs its programs: the tests read them
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
