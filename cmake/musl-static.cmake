# SPDX-License-Identifier: MIT
# Builds nettell against musl as one static program, with g++ over the
# headers and C library of Debian's musl-tools (cmake --preset static), or
# of another CPU's musl-dev, with the cross compiler, CPU and runner that
# the preset names (NETTELL_TRIPLET, NETTELL_CPU, NETTELL_RUNS). nettell
# and the test suite's answer program use no C++ library, so none is
# needed; the unit tests, which do, run in the glibc builds. The build
# finds musl from the compiler, as for any musl compiler.
if(NETTELL_TRIPLET)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${NETTELL_CPU})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NETTELL_TRIPLET NETTELL_CPU NETTELL_RUNS)
  set(CMAKE_CXX_COMPILER ${NETTELL_TRIPLET}-g++)
  set(NETTELL_STATIC_PROGRAMS ON)
  include(${CMAKE_CURRENT_LIST_DIR}/cross-runner.cmake)
  # musl's multiarch name is glibc's with musl for gnu: arm-linux-musleabihf.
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
set(specs ${NETTELL_MUSL_DIR}/musl-gcc.specs)
if(EXISTS ${specs})
  file(READ ${specs} text)
  set(dir ${NETTELL_MUSL_DIR})
  string(REPLACE "%{!shared: ${dir}/Scrt1.o}" "%{static-pie:${dir}/rcrt1.o;!shared:${dir}/Scrt1.o}"
    text "${text}")
  string(REGEX REPLACE "-dynamic-linker ([^ \n]+)"
    "%{static-pie:-static -pie --no-dynamic-linker -z text;:-dynamic-linker \\1}" text "${text}")
  set(specs ${CMAKE_BINARY_DIR}/musl-gcc.specs)
  file(WRITE ${specs} "${text}")
endif()
set(CMAKE_CXX_FLAGS_INIT "-specs=${specs} -nostdinc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
