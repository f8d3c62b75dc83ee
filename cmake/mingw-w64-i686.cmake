# SPDX-License-Identifier: MIT
# 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686), under 32-bit
# Wine (wine32:i386): cmake --preset windows-x86.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NETTELL_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
