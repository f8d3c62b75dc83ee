// SPDX-License-Identifier: MIT
// The sockets layer over the C library: start-up and release, the error
// codes it gives, the local name and the dotted text. Lookups ask only for
// localhost and 127.0.0.1, which the hosts file answers.
#include <errno.h>
#include <gnu/libc-version.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "sockets/sockets.h"
#include "sockets/sockets_posix.h"

namespace {

using sockets::FamilyInet;
using sockets::gethostbyaddr;
using sockets::gethostbyname;
using sockets::gethostname;
using sockets::hostent;
using sockets::in_addr;
using sockets::inet_ntoa;
using sockets::ResolverErrorCode;
using sockets::WSACleanup;
using sockets::WSADATA;
using sockets::WSAGetLastError;
using sockets::WSAStartup;
using namespace sockets;  // the error codes

// Starts the layer for one test and releases it afterwards.
class Started : public ::testing::Test {
 protected:
  // The fatal assertion keeps the test body from running on a layer that did not start.
  void SetUp() override { ASSERT_EQ(0, WSAStartup(0x0101, &data)); }
  // Balances the start in SetUp, so tests that expect an unstarted layer still find one when they
  // run later in the same process.
  void TearDown() override { EXPECT_EQ(0, WSACleanup()); }
  WSADATA data;
};

// The low byte is the major version and the high byte the minor. So 0xff00 is 0.255 and refused,
// although as a plain number it is larger than 0x0101, which is accepted.
TEST(WSAStartup, AcceptsVersionOnePointOneAndLater) {
  const struct {
    unsigned short requested;
    int result;
  } cases[] = {
      {0x0000, WSAVERNOTSUPPORTED},  // 0.0
      {0x0001, WSAVERNOTSUPPORTED},  // 1.0
      {0xff00, WSAVERNOTSUPPORTED},  // 0.255
      {0x0101, 0},                   // 1.1
      {0x0201, 0},                   // 1.2
      {0x0002, 0},                   // 2.0
      {0x0202, 0},                   // 2.2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    WSADATA data;
    // With this fill, a wVersion the layer never wrote would read 0x5555 and fail the check below.
    memset(&data, 0x55, sizeof data);
    ASSERT_EQ(c.result, WSAStartup(c.requested, &data));
    if (c.result == 0) {
      // The layer reports 1.1 even when a later version such as 2.2 was requested.
      EXPECT_EQ(0x0101, data.wVersion);
      // Only a successful start is paired with a cleanup; a refused one leaves nothing to release.
      EXPECT_EQ(0, WSACleanup());
    }
  }
  EXPECT_EQ(WSAEFAULT, WSAStartup(0x0101, nullptr));
}

TEST(WSAStartup, DescribesNettellAndTheCLibrary) {
  WSADATA data;
  memset(&data, 0x55, sizeof data);
  ASSERT_EQ(0, WSAStartup(0x0101, &data));
  EXPECT_EQ(0, WSACleanup());
  // The fill holds no zero byte, so finding a terminator proves the layer wrote one. Both checks
  // are fatal because the fields are read as strings below.
  ASSERT_NE(nullptr, memchr(data.szDescription, '\0', sizeof data.szDescription));
  ASSERT_NE(nullptr, memchr(data.szSystemStatus, '\0', sizeof data.szSystemStatus));
  std::string description = data.szDescription;
  EXPECT_NE(std::string::npos, description.find("nettell " NETTELL_VERSION)) << description;
  EXPECT_NE(std::string::npos, description.find(gnu_get_libc_version())) << description;
  EXPECT_STRNE("", data.szSystemStatus);
}

TEST(DescribeLayer, NamesTheLibraryAndAVersionIfAny) {
  const std::string prefix = "nettell " NETTELL_VERSION " sockets 1.1 on the ";
  const struct {
    const char* library;
    const char* version;
    std::string expected;
  } cases[] = {
      {"GNU C Library", "2.36", prefix + "GNU C Library 2.36"},
      {"musl libc", nullptr, prefix + "musl libc"},
      {"musl libc", "", prefix + "musl libc"},
  };
  // A null version and an empty one must give the same text, with no space left after the
  // library's name.
  for (const auto& c : cases) {
    char text[64];
    sockets::DescribeLayer(text, sizeof text, c.library, c.version);
    EXPECT_EQ(c.expected, text);
  }
}

TEST(DescribeLayer, CutsALongTextInsideItsField) {
  // A field of 40 bytes in a larger buffer: the bytes past it must stay.
  char text[48];
  memset(text, '#', sizeof text);
  std::string library(100, 'L');
  sockets::DescribeLayer(text, 40, library.c_str(), "9.9");
  // A field of 40 bytes holds 39 characters and the terminator.
  EXPECT_EQ(39u, strlen(text));
  // Bytes 40 to 47, the rest of the buffer, must still hold the fill.
  EXPECT_EQ(std::string(8, '#'), std::string(text + 40, 8)) << "written past the field";

  memset(text, '#', sizeof text);
  // A field of one byte has room for the terminator alone, so the text is empty and text[1] keeps
  // its fill.
  sockets::DescribeLayer(text, 1, "x", "1");
  EXPECT_STREQ("", text);
  EXPECT_EQ('#', text[1]);
}

TEST(WSACleanup, MatchesEachStartUpAndFailsWithoutOne) {
  WSADATA data;
  ASSERT_EQ(0, WSAStartup(0x0101, &data));
  ASSERT_EQ(0, WSAStartup(0x0101, &data));
  // Two starts need two cleanups: the first leaves one start outstanding, the second none, and the
  // third call fails.
  EXPECT_EQ(0, WSACleanup());
  EXPECT_EQ(0, WSACleanup());
  EXPECT_EQ(-1, WSACleanup());
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
}

// Needs every earlier start in this process to have been released, since start-up is counted
// across tests. The last error must be readable even while the layer is not started.
TEST(Lookups, FailBeforeStartUp) {
  char name[64];
  EXPECT_EQ(nullptr, gethostbyname("localhost"));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
  EXPECT_EQ(nullptr, gethostbyaddr("\x7f\0\0\x01", 4, FamilyInet));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
  EXPECT_EQ(-1, gethostname(name, sizeof name));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
}

TEST_F(Started, ForwardLookupGivesTheCLibrarysAddresses) {
  hostent* host = gethostbyname("localhost");
  ASSERT_NE(nullptr, host);
  ::hostent* expected = ::gethostbyname("localhost");
  ASSERT_NE(nullptr, expected);
  int i = 0;
  // The index outlives the loop so that the check after it can tell that the layer's list ends
  // where the C library's does. With two addresses, entry 2 must be null in both.
  for (; expected->h_addr_list[i] != nullptr; ++i) {
    ASSERT_NE(nullptr, host->h_addr_list[i]);
    EXPECT_EQ(0, memcmp(expected->h_addr_list[i], host->h_addr_list[i], 4));
  }
  EXPECT_EQ(nullptr, host->h_addr_list[i]);
  EXPECT_EQ(4, host->h_length);
}

TEST_F(Started, ReverseLookupGivesNameAndAliases) {
  hostent* host = gethostbyaddr("\x7f\0\0\x01", 4, FamilyInet);
  ASSERT_NE(nullptr, host);
  ::hostent* expected = ::gethostbyaddr("\x7f\0\0\x01", 4, AF_INET);
  ASSERT_NE(nullptr, expected);
  EXPECT_STREQ(expected->h_name, host->h_name);
  int i = 0;
  // As with the addresses, the index is kept to check that neither list is longer than the other.
  for (; expected->h_aliases[i] != nullptr; ++i)
    EXPECT_STREQ(expected->h_aliases[i], host->h_aliases[i]);
  EXPECT_EQ(nullptr, host->h_aliases[i]);
}

TEST_F(Started, ReverseLookupTakesOnlyIPv4) {
  // The address and length are good here, so the family alone causes the refusal. The next lookup
  // has the right family but a length of 3, which gives a different error.
  EXPECT_EQ(nullptr, gethostbyaddr("\x7f\0\0\x01", 4, 10));
  EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
  EXPECT_EQ(nullptr, gethostbyaddr("\x7f\0\0\x01", 3, FamilyInet));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
}

TEST_F(Started, LocalNameIsAlwaysTerminatedInsideTheBuffer) {
  char expected[256];
  ASSERT_EQ(0, ::gethostname(expected, sizeof expected));
  const int length = static_cast<int>(strlen(expected));
  // Runs from room for the terminator alone to one byte more than needed. For a name of 4
  // characters the sizes are 1 to 6, and 5 is the first that holds it whole.
  for (int size = 1; size <= length + 2; ++size) {
    SCOPED_TRACE(size);
    char name[260];
    memset(name, '#', sizeof name);
    // A short buffer may give either a cut name or WSAEFAULT. A cut name must be terminated within
    // the given size and be a beginning of the full name.
    if (gethostname(name, size) == 0) {
      EXPECT_NE(nullptr, memchr(name, '\0', static_cast<size_t>(size)));
      EXPECT_EQ(0, strncmp(expected, name, strlen(name)));
    } else {
      EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    }
    // The index stays inside name: a host name of at most 255 characters makes the largest size
    // 257, below 260.
    EXPECT_EQ('#', name[size]) << "nothing is written past the given length";
  }
  char name[256];
  ASSERT_EQ(0, gethostname(name, sizeof name));
  EXPECT_STREQ(expected, name);
  // A length of zero leaves no room even for the terminator, so the call must fail.
  EXPECT_EQ(-1, gethostname(name, 0));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
}

TEST(inet_ntoa, WritesDottedDecimal) {
  const struct {
    in_addr address;
    const char* text;
  } cases[] = {
      {{{0, 0, 0, 0}}, "0.0.0.0"},           {{{255, 255, 255, 255}}, "255.255.255.255"},
      {{{127, 0, 0, 1}}, "127.0.0.1"},       {{{10, 99, 100, 9}}, "10.99.100.9"},
      {{{1, 20, 200, 250}}, "1.20.200.250"},
  };
  // The cases mix numbers of one, two and three digits, which must appear without padding, and
  // reach the longest text, 15 characters.
  for (const auto& c : cases) EXPECT_STREQ(c.text, inet_ntoa(c.address));
}

// The system error matters only beside NETDB_INTERNAL: ENOMEM there gives WSAENOBUFS, while ENOENT
// or 0 falls back to WSAENETDOWN. An unknown class such as 99 gives WSANO_RECOVERY.
TEST(ResolverErrorCode, KeepsTheCLibrarysClass) {
  const struct {
    int hostError;
    int systemError;
    int code;
  } cases[] = {
      {HOST_NOT_FOUND, 0, WSAHOST_NOT_FOUND},
      {TRY_AGAIN, 0, WSATRY_AGAIN},
      {NO_RECOVERY, 0, WSANO_RECOVERY},
      {NO_DATA, 0, WSANO_DATA},
      {NETDB_INTERNAL, ENETDOWN, WSAENETDOWN},
      {NETDB_INTERNAL, ENETUNREACH, WSAENETUNREACH},
      {NETDB_INTERNAL, ECONNREFUSED, WSAECONNREFUSED},
      {NETDB_INTERNAL, ETIMEDOUT, WSAETIMEDOUT},
      {NETDB_INTERNAL, ENOMEM, WSAENOBUFS},
      {NETDB_INTERNAL, EINTR, WSAEINTR},
      {NETDB_INTERNAL, EAGAIN, WSATRY_AGAIN},
      {NETDB_INTERNAL, ENOENT, WSAENETDOWN},
      {NETDB_INTERNAL, 0, WSAENETDOWN},
      {NETDB_SUCCESS, 0, WSANO_RECOVERY},  // a failure with no class is still a failure
      {99, 0, WSANO_RECOVERY},
  };
  for (const auto& c : cases) {
    // Names the failing row by its two inputs, since the expected code alone would not:
    // WSAENETDOWN, for one, is shared by three rows.
    SCOPED_TRACE(std::to_string(c.hostError) + "/" + std::to_string(c.systemError));
    EXPECT_EQ(c.code, ResolverErrorCode(c.hostError, c.systemError));
  }
}

}  // namespace
