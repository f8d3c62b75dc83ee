# SPDX-License-Identifier: MIT
# Builds nettell against musl as one static executable, with g++ over the
# headers and C library of Debian's musl-tools: cmake --preset static.
# nettell and the test suite's answer program use no C++ library, so none is
# needed for musl; the GoogleTest unit tests, which do, stay in the glibc
# builds.
set(NETTELL_LIBC musl)
set(NETTELL_MUSL_DIR /usr/lib/x86_64-linux-musl CACHE PATH "musl's libraries and musl-gcc.specs")

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-specs=${NETTELL_MUSL_DIR}/musl-gcc.specs -nostdinc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
