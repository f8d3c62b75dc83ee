// SPDX-License-Identifier: MIT
// Preloaded into 32-bit Wine's loader where QEMU's user mode runs it (this
// machine's kernel runs no 32-bit x86 program). QEMU 7.2 does not know
// mmap's MAP_FIXED_NOREPLACE: it takes the address as a hint, so Wine's
// reservations of its address space land elsewhere, and the loop that
// makes them spins for minutes. Here such an mmap gets the kernel's
// answer: the mapping where it was asked for; EEXIST where something is
// mapped there already (QEMU then placed it elsewhere, and it is unmapped
// again); ENOMEM past the top of the 32-bit address space. Every other mmap
// is the C library's own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/types.h>

// The end of the address space the kernel gives a 32-bit program.
#define TOP 0xfffff000u

typedef void* (*MapFunction)(void*, size_t, int, int, int, off64_t);

static void* Reserve(void* address, size_t length, int protection, int flags, int file,
                     off64_t offset) {
  static MapFunction map;
  if (map == NULL) map = (MapFunction)dlsym(RTLD_NEXT, "mmap64");
  if (!(flags & MAP_FIXED_NOREPLACE)) return map(address, length, protection, flags, file, offset);
  uintptr_t start = (uintptr_t)address;
  if (length > TOP || start > TOP - length) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  void* given = map(address, length, protection, flags & ~MAP_FIXED_NOREPLACE, file, offset);
  if (given == MAP_FAILED || given == address) return given;
  munmap(given, length);
  errno = EEXIST;
  return MAP_FAILED;
}

void* mmap(void* address, size_t length, int protection, int flags, int file, off_t offset) {
  return Reserve(address, length, protection, flags, file, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int file, off64_t offset) {
  return Reserve(address, length, protection, flags, file, offset);
}

// Wine's server and helpers are 64-bit programs that run natively, not
// under QEMU: the library is not for them, whose loader cannot load it.
__attribute__((constructor)) static void LeaveTheHelpersAlone(void) { unsetenv("LD_PRELOAD"); }
