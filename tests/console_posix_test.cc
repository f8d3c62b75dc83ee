// SPDX-License-Identifier: MIT
// The console's POSIX part: a terminal sees each call whole, a closed or
// full output fails, and interrupted, partial and non-blocking writes are
// completed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console/console.h"
#include "test_support.h"

namespace {

// Reads from fd until it has size bytes or a few seconds pass.
std::string ReadUntil(int fd, size_t size) {
  std::string bytes;
  char chunk[8192];
  pollfd ready = {fd, POLLIN, 0};
  while (bytes.size() < size && poll(&ready, 1, 3000) == 1) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

TEST(Console, WritesEachCallWholeToACharacterDevice) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  int device = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(device, 0);
  // Raw mode, so that the terminal itself adds no carriage returns.
  termios mode;
  tcgetattr(device, &mode);
  cfmakeraw(&mode);
  tcsetattr(device, TCSANOW, &mode);

  ConsoleStart(device);
  ConsolePrint("one\n");
  EXPECT_BYTES("one\r\n", ReadUntil(master, 5));
  // A call that ends mid-line is not held back for the rest of its line.
  ConsolePrint("\nLocal name:");
  EXPECT_BYTES("\r\nLocal name:", ReadUntil(master, 13));
  ConsolePrint("WSAStartup failed: ");
  EXPECT_BYTES("WSAStartup failed: ", ReadUntil(master, 19));
  // Longer than the buffer, yet out before the call returns.
  std::string longLine(6000, 'x');
  ConsolePrint("%s\n", longLine.c_str());
  EXPECT_BYTES(longLine + "\r\n", ReadUntil(master, 6002));
  EXPECT_EQ(1, ConsoleFinish());
  close(device);
  close(master);
}

TEST(Console, FailedWritesToAFullDeviceOrAClosedDescriptor) {
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ConsoleStart(full);
  ConsolePrint("no space\n");
  EXPECT_EQ(0, ConsoleFinish());
  close(full);

  ConsoleStart(full);  // closed above
  ConsolePrint("bad descriptor\n");
  EXPECT_EQ(0, ConsoleFinish());
}

TEST(Console, ClosedOutputIsNeverWritten) {
  // The lowest free number, closed: the next file opened takes it.
  int closed = open("/dev/null", O_WRONLY);
  ASSERT_GE(closed, 0);
  close(closed);

  ConsoleStart(closed);
  int file = OpenMemoryFile();
  ConsolePrint("lost\n");
  EXPECT_EQ(0, ConsoleFinish()) << "a closed output is a failed one";
  EXPECT_BYTES("", ReadAllFrom(file));
  close(file);
  close(closed);
}

void Ignore(int) {}

TEST(Console, CompletesInterruptedAndPartialWrites) {
  // A stream socket with a small send buffer takes part of a write at a
  // time; a timer interrupts the writes while the reader dawdles.
  int ends[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
  int small = 4096;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

  struct sigaction interrupt = {};
  interrupt.sa_handler = Ignore;  // no SA_RESTART: blocked writes fail with EINTR
  struct sigaction before;
  sigaction(SIGALRM, &interrupt, &before);
  itimerval every = {{0, 200}, {0, 200}};
  setitimer(ITIMER_REAL, &every, nullptr);

  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i) + ",";
  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) != 0) {
      if (got > 0) received.append(chunk, static_cast<size_t>(got));
      usleep(20);
    }
  });

  ConsoleStart(ends[1]);
  ConsolePrint("%s", text.c_str());
  EXPECT_EQ(1, ConsoleFinish());
  itimerval stop = {};
  setitimer(ITIMER_REAL, &stop, nullptr);
  shutdown(ends[1], SHUT_WR);
  reader.join();
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size()
                                << " bytes";
  close(ends[0]);
  close(ends[1]);
}

TEST(Console, WaitsOnANonBlockingOutput) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  std::string text(200000, 'n');
  std::string received;
  std::thread reader([&] {
    usleep(50000);  // let the pipe fill first
    char chunk[65536];
    ssize_t got;
    while ((got = read(ends[0], chunk, sizeof chunk)) > 0)
      received.append(chunk, static_cast<size_t>(got));
  });
  ConsoleStart(ends[1]);
  ConsolePrint("%s", text.c_str());
  EXPECT_EQ(1, ConsoleFinish());
  close(ends[1]);
  reader.join();
  EXPECT_TRUE(received == text) << "received " << received.size() << " of " << text.size()
                                << " bytes";
  close(ends[0]);
}

}  // namespace
