// SPDX-License-Identifier: MIT
// The text-mode console on every platform: line feed translation, the
// formatting it knows, buffering for files and pipes, and failed writes.
#include <limits.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "test_support.h"

namespace {

struct Translation {
  const char* title;
  std::function<void()> print;
  std::string expected;
};

// Formats that are not literals, to show what the console does with
// directives it does not know.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
const std::string UnknownDirectives = "%x %5d %-s %lls %ld %q 50%";
const std::string LongLongLookalike = "[%lxd]";
const char* volatile NoText = nullptr;

const Translation translations[] = {
    {"a lone line feed", [] { ConsolePrint("a\nb"); }, "a\r\nb"},
    {"carriage return and line feed", [] { ConsolePrint("a\r\n"); }, "a\r\r\n"},
    {"line feeds in a row", [] { ConsolePrint("\n\n"); }, "\r\n\r\n"},
    {"line feeds inside arguments", [] { ConsolePrint("%s|%s", "x\ny", "\r\n"); }, "x\r\ny|\r\r\n"},
    {"other bytes unchanged", [] { ConsolePrint("%s", "\t\v\f\x1b\x7f\x80\xff\r"); },
     "\t\v\f\x1b\x7f\x80\xff\r"},
    {"int extremes", [] { ConsolePrint("%d %d %d", INT_MIN, 0, INT_MAX); },
     "-2147483648 0 2147483647"},
    {"long long extremes", [] { ConsolePrint("%lld %lld", LLONG_MIN, LLONG_MAX); },
     "-9223372036854775808 9223372036854775807"},
    {"percent sign", [] { ConsolePrint("100%%"); }, "100%"},
    {"a null string", [] { ConsolePrint("%s", NoText); }, "(null)"},
    {"unknown directives stand as they are", [] { ConsolePrint(UnknownDirectives.c_str()); },
     "%x %5d %-s %lls %ld %q 50%"},
    {"only %lld takes a long long", [] { ConsolePrint(LongLongLookalike.c_str(), 5LL); }, "[%lxd]"},
    {"several calls in order",
     [] {
       ConsolePrint("a");
       ConsolePrint("b\n");
       ConsolePrint("c");
     },
     "ab\r\nc"},
};

TEST(Console, WritesLineFeedsAsCarriageReturnLineFeed) {
  for (const Translation& t : translations) {
    SCOPED_TRACE(t.title);
    EXPECT_BYTES(t.expected, CaptureConsole(t.print));
  }
}

// Text mode as the C standard describes it: every line feed becomes a
// carriage return and a line feed.
std::string OnTheWire(const std::string& text) {
  std::string wire;
  for (char c : text) wire += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return wire;
}

// Arguments are copied several bytes a step; a line feed must be found
// wherever it falls in a step, including where the last step overlaps the
// one before it.
TEST(Console, FindsEveryLineFeedInAnArgument) {
  for (size_t length = 1; length <= 25; ++length) {
    for (size_t lineFeed = 0; lineFeed <= length; ++lineFeed) {
      std::string text(length, 'x');
      for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i);
      if (lineFeed < length) text[lineFeed] = '\n';  // lineFeed == length: none
      SCOPED_TRACE("length " + std::to_string(length) + ", line feed at " +
                   std::to_string(lineFeed));
      EXPECT_BYTES("<" + OnTheWire(text) + ">",
                   CaptureConsole([&] { ConsolePrint("<%s>", text.c_str()); }));
    }
  }
}

// An output that is not a character device, and what has reached it so
// far: the pipe's bytes read until now, or the file's whole content.
struct GatheredOutput {
  const char* title;
  bool isFile;
};

const GatheredOutput gatheredOutputs[] = {{"a pipe", false}, {"a regular file", true}};

struct Gathered {
  bool isFile;
  ConsoleHandle readEnd;
  std::string soFar;

  std::string Reached() {
    if (isFile) return ReadAllFrom(readEnd);
    soFar += ReadAvailable(readEnd);
    return soFar;
  }
};

TEST(Console, GathersPipeAndFileOutputInFullBuffers) {
  for (const GatheredOutput& output : gatheredOutputs) {
    SCOPED_TRACE(output.title);
    ConsoleHandle fd;
    Gathered gathered = {output.isFile, ConsoleHandle(), ""};
    if (output.isFile) {
      fd = OpenMemoryFile();
      gathered.readEnd = fd;
    } else {
      ASSERT_TRUE(OpenPipe(&gathered.readEnd, &fd));
    }
    ConsoleStart(fd);

    ConsolePrint("%s", std::string(100, 'a').c_str());
    ConsolePrint("\nLocal name:");
    EXPECT_EQ("", gathered.Reached()) << "nothing is written before the buffer is full";

    // With the 113 bytes above, 3981 bytes and a line feed, which grows to
    // two, fill the buffer exactly.
    ConsolePrint("%s\n", std::string(3981, 'b').c_str());
    EXPECT_EQ(size_t{ConsoleBufferSize}, gathered.Reached().size());

    ConsolePrint("c");
    EXPECT_EQ(size_t{ConsoleBufferSize}, gathered.Reached().size());
    EXPECT_EQ(1, ConsoleFinish());
    EXPECT_EQ(size_t{ConsoleBufferSize} + 1, gathered.Reached().size());
    EXPECT_EQ('c', gathered.Reached().back());
    if (!output.isFile) CloseOutput(gathered.readEnd);
    CloseOutput(fd);
  }
}

// Where the buffer's boundaries fall: each case's output through a pipe must
// arrive in whole buffers of 4096 bytes, the rest only at the finish.
struct Boundary {
  const char* title;
  std::function<void()> print;
  std::string expected;
};

const std::string A4094(4094, 'a');
const std::string A4095(4095, 'a');
std::string EveryHundredthALineFeed(size_t size) {
  std::string text;
  while (text.size() < size) text += std::string(99, 't') + "\n";
  return text;
}

const Boundary boundaries[] = {
    {"a carriage return at the last byte, its line feed in the next buffer",
     [] { ConsolePrint("%s\n", A4095.c_str()); }, A4095 + "\r\n"},
    {"a line feed at the last byte", [] { ConsolePrint("%s\n", A4094.c_str()); }, A4094 + "\r\n"},
    {"a line feed at the last byte, from the format", [] { ConsolePrint("%s\nz", A4094.c_str()); },
     A4094 + "\r\nz"},
    {"the buffer filled by a number",
     [] { ConsolePrint("%s%d", std::string(4093, 'a').c_str(), -123); },
     std::string(4093, 'a') + "-123"},
    {"a text longer than the buffer",
     [] { ConsolePrint("<%s>", EveryHundredthALineFeed(10000).c_str()); },
     "<" + OnTheWire(EveryHundredthALineFeed(10000)) + ">"},
    {"an argument ending at the last byte of the buffer",
     [] { ConsolePrint("%s%s", std::string(4086, 'a').c_str(), "0123456789"); },
     std::string(4086, 'a') + "0123456789"},
    {"an argument one byte longer than the room left",
     [] { ConsolePrint("%s%s", std::string(4087, 'a').c_str(), "0123456789"); },
     std::string(4087, 'a') + "0123456789"},
    {"a directive at the end of the format", [] { ConsolePrint("%s%d", "x", 7); }, "x7"},
    {"a lone percent sign at the end of the format", [] { ConsolePrint((A4095 + "%").c_str()); },
     A4095 + "%"},
};

TEST(Console, WritesWholeBuffersAcrossEveryBoundary) {
  for (const Boundary& b : boundaries) {
    SCOPED_TRACE(b.title);
    ConsoleHandle readEnd, writeEnd;
    ASSERT_TRUE(OpenPipe(&readEnd, &writeEnd));
    ConsoleStart(writeEnd);
    b.print();
    size_t whole = b.expected.size() / ConsoleBufferSize * ConsoleBufferSize;
    std::string before = ReadAvailable(readEnd);
    EXPECT_BYTES(b.expected.substr(0, whole), before);
    EXPECT_EQ(1, ConsoleFinish());
    EXPECT_BYTES(b.expected, before + ReadAvailable(readEnd));
    CloseOutput(readEnd);
    CloseOutput(writeEnd);
  }
}

TEST(Console, FailedWritesAreRememberedNotFatal) {
  ConsoleHandle readEnd, writeEnd;
  ASSERT_TRUE(OpenPipe(&readEnd, &writeEnd));
  CloseOutput(readEnd);
  ConsoleStart(writeEnd);  // a reader that went away must not end the process
  ConsolePrint("%s", std::string(10000, 'a').c_str());
  EXPECT_EQ(0, ConsoleFinish());
  ConsoleStart(writeEnd);
  ConsolePrint("x");
  EXPECT_EQ(0, ConsoleFinish()) << "a short text fails at the finish too";
  CloseOutput(writeEnd);
}

}  // namespace
