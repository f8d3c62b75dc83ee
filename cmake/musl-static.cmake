# SPDX-License-Identifier: MIT
# Builds nettell on musl as one static program, with g++ over Debian's
# musl-tools, or another CPU's musl-dev with the cross compiler the preset
# names (cross-runner.cmake). nettell uses no C++ library, which musl lacks.
if(NETTELL_TRIPLET)
  set(CMAKE_SYSTEM_NAME Linux)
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

# Debian's musl-gcc.specs names musl's loader in every program, static-pie
# ones too: a copy in the build folder starts those with musl's rcrt1.o,
# which relocates the program itself, and names no loader.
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
# The row's CPU flags, where it has any, first (a toolchain file is read
# more than once: set, not appended).
string(STRIP "${NETTELL_CPU_FLAGS} -specs=${specs} -nostdinc++" CMAKE_CXX_FLAGS_INIT)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
