// Text-mode translation, formatting and buffering, the same on every
// platform; console_platform.h says what each platform adds.
#include "console/console.h"

#include <stdarg.h>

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

// Writes out a full buffer and returns where the next byte goes.
char* FlushFull() {
  console.length = ConsoleBufferSize;
  Flush();
  return console.buffer;
}

// Copies text into the buffer up to its end or the first byte stop, and
// returns where it stopped. Text mode: a line feed goes out as carriage
// return and line feed. This loop carries every byte nettell prints, so it
// keeps its place in a local pointer and checks for a full buffer only
// after a byte is stored.
const char* PutUntil(const char* text, char stop) {
  char* out = console.buffer + console.length;
  char* const end = console.buffer + ConsoleBufferSize;
  for (char c = *text; c != '\0' && c != stop; c = *++text) {
    if (c == '\n') {
      *out++ = '\r';
      if (out == end) out = FlushFull();
    }
    *out++ = c;
    if (out == end) out = FlushFull();
  }
  console.length = static_cast<int>(out - console.buffer);
  return text;
}

void PutString(const char* text) { PutUntil(text != nullptr ? text : "(null)", '\0'); }

void PutDecimal(long long value) {
  // Work on the magnitude as unsigned so that the most negative value has
  // no overflow. Digits and sign hold no line feed, so they need no
  // translation.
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
  PutString(first);
}

// Prints the directive at format (just past its '%') and returns the byte
// after it. A directive the console does not know is printed as it stands.
const char* PutDirective(const char* format, va_list* args) {
  if (format[0] == 's') {
    PutString(va_arg(*args, const char*));
    return format + 1;
  }
  if (format[0] == 'd') {
    PutDecimal(va_arg(*args, int));
    return format + 1;
  }
  if (format[0] == 'l' && format[1] == 'l' && format[2] == 'd') {
    PutDecimal(va_arg(*args, long long));
    return format + 3;
  }
  PutString("%");
  return format[0] == '%' ? format + 1 : format;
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
  for (;;) {
    format = PutUntil(format, '%');
    if (*format == '\0') break;
    format = PutDirective(format + 1, &args);
  }
  va_end(args);
  if (console.flushEveryCall) Flush();
}

int ConsoleFinish() {
  Flush();
  return !console.failed;
}
