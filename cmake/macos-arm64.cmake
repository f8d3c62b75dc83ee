# SPDX-License-Identifier: MIT
# macOS on arm64, compiled and linked with zig: cmake --preset macos-arm64.
set(NETTELL_MACOS_ARCH arm64)  # Apple's name for the CPU
set(NETTELL_ZIG_ARCH aarch64)    # zig's
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
