# SPDX-License-Identifier: MIT
# macOS on x86_64, compiled and linked with zig: cmake --preset macos-x86_64.
set(NETTELL_MACOS_ARCH x86_64)  # Apple's name for the CPU
set(NETTELL_ZIG_ARCH x86_64)    # zig's
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
