// SPDX-License-Identifier: MIT
// Reserves address space as Wine does (mmap with MAP_FIXED_NOREPLACE) and
// prints what it was given, a line each: a free range (the kernel gives
// it), the same range again (EEXIST) and a range past the top of the
// 32-bit address space (ENOMEM). Run under QEMU's user mode, it shows
// whether QEMU answers as the kernel does, with or without
// map_fixed_noreplace.so preloaded.
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

static void Ask(const char* what, unsigned long address, size_t length) {
  void* given = mmap((void*)address, length, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (given == MAP_FAILED) {
    printf("%s: %s\n", what,
           errno == EEXIST   ? "EEXIST"
           : errno == ENOMEM ? "ENOMEM"
                             : strerror(errno));
  } else {
    printf("%s: %#lx\n", what, (unsigned long)given);
  }
}

int main(void) {
  Ask("free", 0x20000000ul, 0x10000);
  Ask("taken", 0x20000000ul, 0x10000);
  Ask("past the top", 0xffff0000ul, 0x20000);
  return 0;
}
