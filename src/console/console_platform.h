// SPDX-License-Identifier: MIT
// The console's platform part: what standard output is and how bytes reach
// it. console_posix.cc and console_win32.cc each provide all of it; the
// text-mode translation and the buffering stay in console.cc.
#ifndef NETTELL_CONSOLE_CONSOLE_PLATFORM_H
#define NETTELL_CONSOLE_CONSOLE_PLATFORM_H

#include "console/console.h"

// Readies output for writing, so that a reader that goes away costs a
// failed write rather than the process. Returns 1 when output is open, 0
// when it is closed or invalid and nothing can be written to it.
int OpenOutput(ConsoleHandle output);

// Returns 1 when output is a terminal, a console or another character
// device, which must see each print call whole; 0 for a file or a pipe.
int IsCharacterDevice(ConsoleHandle output);

// Writes all size bytes of data, completing partial and interrupted writes.
// Returns 1 when every byte was written, 0 when a write failed for good.
int WriteOutput(ConsoleHandle output, const char* data, int size);

#endif
