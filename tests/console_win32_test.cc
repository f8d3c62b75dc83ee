// SPDX-License-Identifier: MIT
// The console's Windows part: a console sees each call whole, and a missing
// or invalid standard output handle fails without a crash.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "test_support.h"

namespace {

// The text of one row of the console's screen, trailing blanks dropped.
std::string ScreenRow(HANDLE console, SHORT row) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return "(no screen buffer)";
  std::string line(static_cast<size_t>(info.dwSize.X), ' ');
  DWORD got = 0;
  ReadConsoleOutputCharacterA(console, &line[0], static_cast<DWORD>(line.size()), {0, row}, &got);
  line.resize(line.find_last_not_of(' ') + 1);
  return line;
}

COORD Cursor(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  GetConsoleScreenBufferInfo(console, &info);
  return info.dwCursorPosition;
}

// Needs a console as standard output: CTest runs it alone on a terminal of
// its own (the console test), where Wine gives the process a console.
TEST(ConsoleOnly, WritesEachCallWholeToAConsole) {
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_EQ(static_cast<DWORD>(FILE_TYPE_CHAR), GetFileType(console)) << "no console";

  ConsoleStart(console);
  ConsolePrint("one\n");
  COORD after = Cursor(console);
  EXPECT_EQ(0, after.X);
  EXPECT_EQ("one", ScreenRow(console, static_cast<SHORT>(after.Y - 1)));
  // A call that ends mid-line is on the screen before it returns.
  ConsolePrint("\nLocal name:");
  after = Cursor(console);
  EXPECT_EQ(11, after.X);
  EXPECT_EQ("Local name:", ScreenRow(console, after.Y));
  EXPECT_EQ(1, ConsoleFinish());
}

TEST(ConsoleWin32, MissingOrInvalidOutputFailsQuietly) {
  HANDLE closed = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, closed);
  CloseHandle(closed);
  for (HANDLE output : {HANDLE(nullptr), INVALID_HANDLE_VALUE, closed}) {
    ConsoleStart(output);
    ConsolePrint("%s\n", std::string(10000, 'x').c_str());
    EXPECT_EQ(0, ConsoleFinish());
  }
}

// The sockets layer's last error is the thread's: a failed write between a
// failed lookup and its report must not replace it.
TEST(ConsoleWin32, FailedWritesKeepTheLastError) {
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(OpenPipe(&readEnd, &writeEnd));
  CloseHandle(readEnd);
  SetLastError(11002);
  ConsoleStart(writeEnd);
  ConsolePrint("%s", std::string(10000, 'x').c_str());
  EXPECT_EQ(11002u, GetLastError());
  EXPECT_EQ(0, ConsoleFinish());
  EXPECT_EQ(11002u, GetLastError());
  CloseHandle(writeEnd);
}

TEST(ConsoleWin32, WritesToTheNullDevice) {
  HANDLE device = CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, device);
  ConsoleStart(device);
  ConsolePrint("%s\n", std::string(10000, 'x').c_str());
  EXPECT_EQ(1, ConsoleFinish());
  CloseHandle(device);
}

}  // namespace
