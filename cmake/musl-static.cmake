# SPDX-License-Identifier: MIT
# Builds nettell against musl as one static executable, with g++ over the
# headers and C library of Debian's musl-tools: cmake --preset static. A
# preset for another CPU names, from platforms.txt, its cross compiler's
# triplet (NETTELL_TRIPLET), the CPU (NETTELL_CPU) and what runs its
# programs (NETTELL_RUNS), and builds over that CPU's musl-dev.
# nettell and the test suite's answer program use no C++ library, so none is
# needed for musl; the GoogleTest unit tests, which do, stay in the glibc
# builds. The build finds musl from the compiler, as for any musl compiler.
if(NETTELL_TRIPLET)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${NETTELL_CPU})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NETTELL_TRIPLET NETTELL_CPU NETTELL_RUNS)
  set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++)
  set(NETTELL_STATIC_PROGRAMS ON)
  include(${CMAKE_CURRENT_LIST_DIR}/cross-runner.cmake)
  # musl's multiarch name is glibc's with musl in place of gnu:
  # arm-linux-gnueabihf, arm-linux-musleabihf.
  string(REPLACE "-gnu" "-musl" NETTELL_MUSL_ARCH ${NETTELL_TRIPLET})
else()
  set(NETTELL_MUSL_ARCH ${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-musl)
  set(CMAKE_CXX_COMPILER g++)
endif()
set(NETTELL_MUSL_DIR /usr/lib/${NETTELL_MUSL_ARCH} CACHE PATH "musl's libraries and musl-gcc.specs")

# Debian's musl-gcc.specs starts every program with musl's dynamic loader
# named, and knows nothing of -static-pie, which then links a program that
# asks for a loader. A copy of it in the build folder starts a static-pie
# program with musl's rcrt1.o, which relocates the program itself, and
# names no loader; every other program it links as Debian's does.
set(NETTELL_MUSL_SPECS ${NETTELL_MUSL_DIR}/musl-gcc.specs)
if(EXISTS ${NETTELL_MUSL_SPECS})
  file(READ ${NETTELL_MUSL_SPECS} specs)
  string(REPLACE "%{!shared: ${NETTELL_MUSL_DIR}/Scrt1.o}"
    "%{static-pie:${NETTELL_MUSL_DIR}/rcrt1.o;!shared:${NETTELL_MUSL_DIR}/Scrt1.o}" specs "${specs}")
  string(REGEX REPLACE "-dynamic-linker ([^ \n]+)"
    "%{static-pie:-static -pie --no-dynamic-linker -z text;:-dynamic-linker \\1}" specs "${specs}")
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR})
  file(WRITE ${CMAKE_BINARY_DIR}/musl-gcc.specs "${specs}")
  set(NETTELL_MUSL_SPECS ${CMAKE_BINARY_DIR}/musl-gcc.specs)
endif()

set(CMAKE_CXX_FLAGS_INIT "-specs=${NETTELL_MUSL_SPECS} -nostdinc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
