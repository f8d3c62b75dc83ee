# SPDX-License-Identifier: MIT
# What runs arm64 programs here: QEMU's user mode, called directly (no
# binfmt registration is needed).
find_program(NETTELL_QEMU qemu-aarch64-static)
if(NETTELL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_QEMU})
endif()
