// SPDX-License-Identifier: MIT
// The console's platform part on POSIX systems, where a ConsoleHandle is a
// file descriptor.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console_platform.h"

namespace {

// Waits until a non-blocking descriptor can take more bytes. Returns 0 if
// it cannot be waited on.
int WaitUntilWritable(int fd) {
  pollfd ready = {fd, POLLOUT, 0};
  return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

ConsoleHandle ConsoleStandardOutput() { return STDOUT_FILENO; }

int OpenOutput(ConsoleHandle output) {
  // A reader that closes a pipe early would otherwise end the run with
  // SIGPIPE; ignored, it gives the write EPIPE instead.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  return fcntl(output, F_GETFD) != -1;
}

int IsCharacterDevice(ConsoleHandle output) {
  struct stat status;
  return fstat(output, &status) == 0 && S_ISCHR(status.st_mode);
}

int WriteOutput(ConsoleHandle output, const char* data, int size) {
  while (size > 0) {
    ssize_t written = write(output, data, static_cast<size_t>(size));
    if (written > 0) {
      data += written;
      size -= static_cast<int>(written);
      continue;
    }
    // Only a negative result sets errno; a write of nothing is a failure.
    if (written == 0) return 0;
    int blocked = errno == EAGAIN || errno == EWOULDBLOCK;
    if (errno != EINTR && !(blocked && WaitUntilWritable(output))) return 0;
  }
  return 1;
}
