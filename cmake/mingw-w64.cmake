# SPDX-License-Identifier: MIT
# Cross-compiles nettell for Windows with Debian's mingw-w64 for NETTELL_MINGW
# (the including file names it with the CPU) and runs what it builds under
# Wine.
set(CMAKE_SYSTEM_NAME Windows)

# The compilers with the POSIX thread model: GoogleTest needs std::mutex,
# which the win32 thread model of GCC 12 lacks. nettell itself starts no
# thread, and links the thread runtime in statically with the rest.
set(CMAKE_C_COMPILER ${NETTELL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETTELL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${NETTELL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NETTELL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and the test suite's helpers run under Wine: 64-bit programs under
# the 64-bit loader itself (Debian keeps it beside its wine script, which
# would start the 32-bit loader first where wine32 is installed), 32-bit ones
# under wine, which needs wine32 and a kernel that runs 32-bit x86 programs.
# The configure step stops where it does not run them.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(NETTELL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
else()
  find_program(NETTELL_WINE wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_WINE})
