# SPDX-License-Identifier: MIT
# 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686), under 32-bit
# Wine (wine32:i386): cmake --preset windows-x86. 32-bit Wine is itself a
# 32-bit x86 Linux program: where the kernel refuses those, nothing here runs
# the build's programs, and the tests read them as files.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(NETTELL_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/kernel-x86-32.cmake)
if(NETTELL_KERNEL_REFUSES_X86_32)
  set(NETTELL_READ_ONLY ON)
endif()
