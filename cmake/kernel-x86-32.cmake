# SPDX-License-Identifier: MIT
# Whether this machine's kernel runs 32-bit x86 programs, for the toolchain
# files of the 32-bit x86 builds: a Linux built without IA32 emulation, as
# some virtual machines' kernels are, refuses them (ENOEXEC), and no package
# changes that. The i386 C library's loader is the program tried; where it is
# not installed, nothing tells, and the configure step's own run decides.
set(NETTELL_KERNEL_REFUSES_X86_32 OFF)
if(EXISTS /lib/ld-linux.so.2)
  execute_process(COMMAND /lib/ld-linux.so.2 --help RESULT_VARIABLE ran OUTPUT_QUIET ERROR_QUIET)
  if(NOT ran STREQUAL "0")
    set(NETTELL_KERNEL_REFUSES_X86_32 ON)
  endif()
endif()
