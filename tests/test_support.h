// SPDX-License-Identifier: MIT
// Helpers shared by the tests: capturing what nettell prints, and showing
// bytes so that a carriage return, a line feed or a space is never hidden.
#ifndef NETTELL_TESTS_TEST_SUPPORT_H
#define NETTELL_TESTS_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "console/console.h"
#include "scripted_sockets.h"

// The bytes as C escapes: "\r", "\n", "\t", "\xHH" for other controls and
// bytes from 0x80, "\\" for a backslash; printable bytes as they are.
std::string Visible(const std::string& bytes);

// Compares two byte strings through Visible, so a failure shows every byte.
#define EXPECT_BYTES(expected, actual) EXPECT_EQ(Visible(expected), Visible(actual))

// The platform's part (test_platform_posix.cc, test_platform_win32.cc).

// A regular file, deleted when closed, that the console can write to.
ConsoleHandle OpenMemoryFile();

// Everything written to file since it was opened.
std::string ReadAllFrom(ConsoleHandle file);

// A pipe. Returns true and both ends, or false when none could be made.
bool OpenPipe(ConsoleHandle* readEnd, ConsoleHandle* writeEnd);

// The bytes that can be read from a pipe right now, without waiting.
std::string ReadAvailable(ConsoleHandle readEnd);

void CloseOutput(ConsoleHandle output);

struct CapturedRun {
  std::string output;
  int status;
  std::vector<std::string> arguments;  // as the run left them
};

// Runs nettell in-process with arguments after the program's name, against
// the scripted sockets layer, and captures what it prints.
CapturedRun RunNettellWith(const SocketScript& script, const std::vector<std::string>& arguments);

// Captures what body prints through the console into a regular file.
template <typename Body>
std::string CaptureConsole(Body body) {
  ConsoleHandle file = OpenMemoryFile();
  ConsoleStart(file);
  body();
  ConsoleFinish();
  std::string output = ReadAllFrom(file);
  CloseOutput(file);
  return output;
}

#endif
