# SPDX-License-Identifier: MIT
# What runs arm64 programs here: QEMU's user mode, called directly (no
# binfmt registration is needed).
# The configure step stops where it does not run them.
find_program(NETTELL_QEMU qemu-aarch64-static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NETTELL_QEMU})
