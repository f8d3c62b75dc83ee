// SPDX-License-Identifier: MIT
// Text-mode translation, formatting and buffering, the same on every
// platform; console_platform.h says what each platform adds.
#include "console/console.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "console/console_platform.h"

namespace {

struct Console {
  ConsoleHandle output;
  int flushEveryCall;  // a character device sees each print call whole
  int failed;          // a write failed; the rest of the output is dropped
  int length;          // bytes waiting in buffer
  char buffer[ConsoleBufferSize];
};

Console console = {ConsoleHandle(), 0, 0, 0, {}};

void Flush() {
  if (console.length > 0 && !console.failed &&
      !WriteOutput(console.output, console.buffer, console.length)) {
    console.failed = 1;
  }
  console.length = 0;
}

char* BufferEnd() { return console.buffer + ConsoleBufferSize; }

// The routines below take and return next, where the next byte goes, and
// ConsolePrint keeps it in a local variable while it runs: storing a byte
// may alias any object, so a position kept in console would be reloaded
// after every byte.

// Writes out the full buffer and returns its start.
char* FlushFull() {
  console.length = ConsoleBufferSize;
  Flush();
  return console.buffer;
}

// Puts one byte, writing the buffer out when that fills it.
char* PutByte(char* next, char c) {
  *next = c;
  return ++next == BufferEnd() ? FlushFull() : next;
}

// Copies length bytes of text in text mode, a line feed going out as a
// carriage return and a line feed. Runs between line feeds are found and
// copied by the C library, as much as the buffer's room takes at a time.
char* PutBytes(char* next, const char* text, size_t length) {
  while (length > 0) {
    size_t room = static_cast<size_t>(BufferEnd() - next);
    size_t run = length < room ? length : room;
    const char* lineFeed = static_cast<const char*>(memchr(text, '\n', run));
    if (lineFeed != nullptr) run = static_cast<size_t>(lineFeed - text);
    memcpy(next, text, run);
    next += run;
    text += run;
    length -= run;
    if (next == BufferEnd()) next = FlushFull();
    if (lineFeed != nullptr) {
      next = PutByte(next, '\r');
      next = PutByte(next, '\n');
      ++text;
      --length;
    }
  }
  return next;
}

// 1 when any of the eight bytes of word is a line feed: the well-known test
// for a zero byte, applied after turning every line feed into zero.
inline int HasLineFeed(uint64_t word) {
  const uint64_t ones = 0x0101010101010101u;
  uint64_t x = word ^ ones * '\n';
  return ((x - ones) & ~x & ones * 0x80) != 0;
}

// Copies a %s argument. Every name and address nettell prints passes here,
// so the common case, a text of eight bytes or more with no line feed that
// fits the buffer's room, goes eight bytes a step, the last step ending at
// the text's end and overlapping the one before where it must. Any other
// text goes to PutBytes.
inline char* PutString(char* next, const char* text) {
  size_t length = strlen(text);
  if (length < 8 || length >= static_cast<size_t>(BufferEnd() - next)) {
    return PutBytes(next, text, length);
  }
  size_t at = 0;
  for (;;) {
    uint64_t word;
    memcpy(&word, text + at, 8);
    if (HasLineFeed(word)) return PutBytes(next, text, length);
    memcpy(next + at, &word, 8);
    if (at == length - 8) return next + length;
    at = at + 16 <= length ? at + 8 : length - 8;
  }
}

// Prints value in decimal.
char* PutDecimal(char* next, long long value) {
  // Work on the magnitude as unsigned so that the most negative value has
  // no overflow.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (value < 0) magnitude = 0 - magnitude;
  char digits[24];
  char* first = digits + sizeof digits - 1;
  *first = '\0';
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--first = '-';
  return PutBytes(next, first, static_cast<size_t>(digits + sizeof digits - 1 - first));
}

}  // namespace

void ConsoleStart(ConsoleHandle output) {
  console.output = output;
  console.failed = !OpenOutput(output);
  console.flushEveryCall = !console.failed && IsCharacterDevice(output);
  console.length = 0;
}

void ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* next = console.buffer + console.length;
  for (const char* at = format;; ++at) {
    unsigned char c = static_cast<unsigned char>(*at);
    if (c == '\n') {
      next = PutByte(next, '\r');
      next = PutByte(next, '\n');
    } else if (c == '\0') {
      break;
    } else if (c != '%') {
      next = PutByte(next, static_cast<char>(c));
    } else if (at[1] == 's') {
      const char* text = va_arg(args, const char*);
      next = PutString(next, text != nullptr ? text : "(null)");
      ++at;
    } else if (at[1] == 'd') {
      next = PutDecimal(next, va_arg(args, int));
      ++at;
    } else if (at[1] == 'l' && at[2] == 'l' && at[3] == 'd') {
      next = PutDecimal(next, va_arg(args, long long));
      at += 3;
    } else {
      // "%%" prints one percent sign; a directive the console does not know
      // is printed as it stands.
      next = PutByte(next, '%');
      if (at[1] == '%') ++at;
    }
  }
  va_end(args);
  console.length = static_cast<int>(next - console.buffer);
  if (console.flushEveryCall) Flush();
}

int ConsoleFinish() {
  Flush();
  return !console.failed;
}
