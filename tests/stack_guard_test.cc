// SPDX-License-Identifier: MIT
// The stack protector's guard on Windows, run by stack_guard_test.sh:
//   stack_guard_test guard     prints the guard as this run seeded it
//   stack_guard_test overrun   writes past an array on its stack, which
//                              must end the process before it returns
#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern "C" uintptr_t __stack_chk_guard;

namespace {

// Writes count bytes into an array of eight: past its end, over the copy
// of the guard that the stack protector keeps beside it.
__attribute__((noinline)) void Overrun(volatile int count) {
  char buffer[8];
  for (int i = 0; i < count; ++i) buffer[i] = 'x';
  asm volatile("" : : "r"(buffer) : "memory");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "guard") == 0) {
    printf("%llx\n", static_cast<unsigned long long>(__stack_chk_guard));
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "overrun") == 0) {
    Overrun(16);
    printf("returned\n");
    return 0;
  }
  return 2;
}
