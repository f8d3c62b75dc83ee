// SPDX-License-Identifier: MIT
// Text-mode standard output.
//
// Everything nettell prints goes through ConsolePrint. The console writes
// every line feed as a carriage return and a line feed, whatever byte stands
// before it, and adds, drops or converts nothing else.
//
// To a terminal or another character device, each print call is written out
// whole before it returns. To a file or a pipe, text is gathered in a
// 4096-byte buffer that is written each time it is full and once more by
// ConsoleFinish. Write failures never interrupt the run: they are remembered
// and ConsoleFinish reports them.
#ifndef NETTELL_CONSOLE_CONSOLE_H
#define NETTELL_CONSOLE_CONSOLE_H

// Where output goes: a file descriptor, or on Windows a file handle.
#ifdef _WIN32
typedef void* ConsoleHandle;
#else
typedef int ConsoleHandle;
#endif

// The compiler checks ConsolePrint's arguments against its format where it
// can. The console formats by the C standard's rules, not by those of the
// platform's own C runtime: GCC on Windows says so with gnu_printf, which
// clang does not know (it checks printf by the standard's rules anyway).
#if defined(__MINGW32__) && !defined(__clang__)
#define CONSOLE_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
#define CONSOLE_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define CONSOLE_FORMAT
#endif

// Size of the buffer that gathers output for a file or a pipe.
enum { ConsoleBufferSize = 4096 };

// The process's standard output.
ConsoleHandle ConsoleStandardOutput();

// Directs output to output and picks the buffering mode from what it is. A
// closed or invalid output is taken as one whose every write fails; a reader
// that closes a pipe early likewise costs a failed write, never the process.
// Call once before printing.
void ConsoleStart(ConsoleHandle output);

// Formats like printf and writes the result in text mode. Understands %s,
// %d, %lld and %%; a null %s prints "(null)", and any other directive is
// printed as it stands. Never fails.
void ConsolePrint(const char* format, ...) CONSOLE_FORMAT;

// Writes out whatever is still buffered. Returns 1 if every byte printed
// since ConsoleStart was written, 0 if any write failed.
int ConsoleFinish();

#endif
