# SPDX-License-Identifier: MIT
# 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64), under Wine:
# cmake --preset windows.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NETTELL_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
