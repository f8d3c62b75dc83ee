// SPDX-License-Identifier: MIT
// The console's platform part on Windows: the standard output handle,
// written with WriteFile so that no C-runtime text mode stands between the
// console's own translation and the file, pipe or console.
#include <windows.h>

#include "console/console_platform.h"

ConsoleHandle ConsoleStandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// A process started without standard output has a null handle, a failed
// query an invalid one; neither can be written. Windows raises no signal
// for a pipe whose reader has gone: the write fails instead.
int OpenOutput(ConsoleHandle output) {
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return 0;
  // An unknown type is a closed handle only when the query itself failed.
  DWORD lastError = GetLastError();
  SetLastError(NO_ERROR);
  int open = GetFileType(output) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  SetLastError(lastError);
  return open;
}

int IsCharacterDevice(ConsoleHandle output) { return GetFileType(output) == FILE_TYPE_CHAR; }

namespace {

int WriteAll(ConsoleHandle output, const char* data, int size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(output, data, static_cast<DWORD>(size), &written, nullptr) || written == 0) {
      return 0;
    }
    data += written;
    size -= static_cast<int>(written);
  }
  return 1;
}

}  // namespace

// WSAGetLastError reads the thread's last error, which a failed write would
// overwrite between a failed lookup and its report: writing leaves it as it
// was.
int WriteOutput(ConsoleHandle output, const char* data, int size) {
  DWORD lastError = GetLastError();
  int written = WriteAll(output, data, size);
  SetLastError(lastError);
  return written;
}
