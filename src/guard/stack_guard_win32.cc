// SPDX-License-Identifier: MIT
// The stack protector's guard and its failure routines, for Windows.
//
// The compiler's own (GCC's libssp) seeds the guard through ADVAPI32's
// CryptGenRandom, which would add a DLL to the program's imports. This one
// seeds it from what KERNEL32 tells of this process and this moment, mixed
// with where the system placed the program and its stack, as Windows' own C
// runtime seeds its stack cookies; and it ends the process at once, with
// Windows' status for a smashed stack, where libssp would print first.
#include <stdint.h>
#include <windows.h>

#if defined(__has_attribute)
#if __has_attribute(no_stack_protector)
#define NETTELL_UNGUARDED __attribute__((no_stack_protector))
#endif
#endif
#ifndef NETTELL_UNGUARDED
#define NETTELL_UNGUARDED
#endif

extern "C" {

// Read by every guarded function on entry and compared on return. A value
// of its own until the constructor below seeds it.
uintptr_t __stack_chk_guard = static_cast<uintptr_t>(0x5a17e0d42c6b9300ULL);

// A guarded function's copy of the guard was overwritten: its stack is not
// to be trusted, and nothing more of the program runs.
[[noreturn]] void __stack_chk_fail() {
  TerminateProcess(GetCurrentProcess(), 0xC0000409u);  // STATUS_STACK_BUFFER_OVERRUN
  for (;;) {
  }
}

// A fortified copy would have run past the end of its buffer. (Some
// toolchains' headers declare it without noreturn.)
void __chk_fail() { __stack_chk_fail(); }

}  // extern "C"

namespace {

uintptr_t Mix(uintptr_t value, uint64_t more) {
  value ^= static_cast<uintptr_t>(more);
  value ^= static_cast<uintptr_t>(more >> 32);
  return value * static_cast<uintptr_t>(0x9e3779b97f4a7c15ULL) + 1;
}

// Runs before main, from the runtime's list of constructors, while no
// guarded function is on the stack. Its low byte stays zero, as on other
// systems: a string copied over a guard ends there.
NETTELL_UNGUARDED __attribute__((constructor)) void SeedStackGuard() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uintptr_t guard = __stack_chk_guard;
  guard = Mix(guard, (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  guard = Mix(guard, static_cast<uint64_t>(counter.QuadPart));
  guard = Mix(guard, (static_cast<uint64_t>(GetCurrentProcessId()) << 32) | GetCurrentThreadId());
  guard = Mix(guard, GetTickCount());
  guard = Mix(guard, reinterpret_cast<uintptr_t>(&guard));
  guard = Mix(guard, reinterpret_cast<uintptr_t>(&__stack_chk_guard));
  guard &= ~static_cast<uintptr_t>(0xff);
  if (guard != 0) __stack_chk_guard = guard;
}

}  // namespace
