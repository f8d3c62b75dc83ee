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
# Every program starts with the loader's address space fixed (setarch -R):
# Debian's Wine has no preloader, so the kernel may place the loader's heap
# over the page where Wine maps its shared user data (0x7ffe0000), and the
# start then fails before the program runs, now and then. The runner, a
# script in the build folder, does that; NETTELL_RUNNER names the Wine it
# runs, for the configure step's words.
set(NETTELL_RUNNER ${NETTELL_WINE})
find_program(NETTELL_SETARCH setarch)
if(NETTELL_WINE AND NETTELL_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine)
  file(WRITE ${CMAKE_CROSSCOMPILING_EMULATOR} "#!/bin/sh\nexec ${NETTELL_SETARCH} -R ${NETTELL_WINE} \"$@\"\n")
  file(CHMOD ${CMAKE_CROSSCOMPILING_EMULATOR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_WINE})
endif()
