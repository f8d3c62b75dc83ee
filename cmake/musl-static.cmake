# SPDX-License-Identifier: MIT
# Builds nettell against musl as one static executable, with g++ over the
# headers and C library of Debian's musl-tools: cmake --preset static.
# musl-static-arm64.cmake names another CPU's compiler first.
# nettell and the test suite's answer program use no C++ library, so none is
# needed for musl; the GoogleTest unit tests, which do, stay in the glibc
# builds. The build finds musl from the compiler, as for any musl compiler.
if(CMAKE_SYSTEM_PROCESSOR)
  set(NETTELL_MUSL_ARCH ${CMAKE_SYSTEM_PROCESSOR})
else()
  set(NETTELL_MUSL_ARCH ${CMAKE_HOST_SYSTEM_PROCESSOR})
  set(CMAKE_CXX_COMPILER g++)
endif()
set(NETTELL_MUSL_DIR /usr/lib/${NETTELL_MUSL_ARCH}-linux-musl CACHE PATH "musl's libraries and musl-gcc.specs")

set(CMAKE_CXX_FLAGS_INIT "-specs=${NETTELL_MUSL_DIR}/musl-gcc.specs -nostdinc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
