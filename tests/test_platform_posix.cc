// SPDX-License-Identifier: MIT
// The test helpers' POSIX part: descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include "test_support.h"

// Gives the tests an in-memory file and a pipe as output targets, and reads back what was written
// to them. The file has no path and vanishes once its last descriptor is closed.
ConsoleHandle OpenMemoryFile() { return memfd_create("nettell-output", 0); }

std::string ReadAllFrom(ConsoleHandle file) {
  std::string bytes;
  char chunk[65536];
  ssize_t got;
  off_t offset = 0;
  // An explicit offset reads from byte 0 even though earlier writes moved the descriptor's own
  // position.
  while ((got = pread(file, chunk, sizeof chunk, offset)) > 0) {
    bytes.append(chunk, static_cast<size_t>(got));
    offset += got;
  }
  return bytes;
}

bool OpenPipe(ConsoleHandle* readEnd, ConsoleHandle* writeEnd) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  *readEnd = ends[0];
  *writeEnd = ends[1];
  return true;
}

std::string ReadAvailable(ConsoleHandle readEnd) {
  std::string bytes;
  char chunk[8192];
  pollfd ready = {readEnd, POLLIN, 0};
  // The zero timeout makes an empty pipe end the loop instead of blocking in read.
  while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
    ssize_t got = read(readEnd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

void CloseOutput(ConsoleHandle output) { close(output); }
