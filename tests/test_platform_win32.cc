// SPDX-License-Identifier: MIT
// The test helpers' Windows part: handles.
#include <windows.h>

#include "test_support.h"

// Gives the tests a temporary file and a pipe as output targets, and reads back what was written
// to them. GetTempFileNameA already creates the file, so CREATE_ALWAYS reopens it emptied, and
// closing its last handle deletes it.
ConsoleHandle OpenMemoryFile() {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "ntl", 0, path) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                     nullptr);
}

std::string ReadAllFrom(ConsoleHandle file) {
  std::string bytes;
  char chunk[65536];
  // Carries the read position, starting at 0, so the file pointer left by earlier writes doesn't
  // matter.
  OVERLAPPED at = {};
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, &at) && got > 0) {
    bytes.append(chunk, got);
    at.Offset += got;
  }
  return bytes;
}

bool OpenPipe(ConsoleHandle* readEnd, ConsoleHandle* writeEnd) {
  return CreatePipe(readEnd, writeEnd, nullptr, 1 << 16) != 0;
}

std::string ReadAvailable(ConsoleHandle readEnd) {
  std::string bytes;
  char chunk[8192];
  DWORD waiting = 0;
  while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    DWORD got = 0;
    // Peeking removes nothing, so each read asks for at most what is waiting: 10000 bytes come out
    // as 8192, then 1808.
    DWORD want = waiting < sizeof chunk ? waiting : sizeof chunk;
    if (!ReadFile(readEnd, chunk, want, &got, nullptr) || got == 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

void CloseOutput(ConsoleHandle output) { CloseHandle(output); }
