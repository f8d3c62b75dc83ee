// SPDX-License-Identifier: MIT
// How the sockets layer over the C library reads the library's answers,
// against lookups this test scripts: its definitions of gethostbyname,
// gethostbyaddr and their reentrant forms stand in for the C library's. The
// layer is built into this test four times: asking the reentrant calls or
// the plain ones alone, each with and without the rule for a library that
// answers a nameless address with its own dotted text. The test itself is
// compiled once; each build tells it its rules (sockets_answers_rules.cc).
#include <errno.h>
#include <netdb.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "sockets/sockets.h"

namespace sockets_answers {
// The rules the layer linked into this build was compiled with.
extern const bool reentrantLookups;
extern const bool namelessAsDotted;
}  // namespace sockets_answers

namespace {

using namespace sockets;  // the error codes
using sockets::FamilyInet;
using sockets::gethostbyaddr;
using sockets::gethostbyname;
using sockets::hostent;
using sockets_answers::namelessAsDotted;
using sockets_answers::reentrantLookups;

// What the scripted C library answers, as glibc does. A call with a name
// answers with that name as the official one and no alias; a call without
// one fails with its class in h_errno, the reentrant call with its result
// and errno too: 0 for a name not found (errno as it was), EAGAIN for a
// temporary failure,
// errno itself for a failure of the system beneath (NETDB_INTERNAL), and
// ERANGE when the answer did not fit the space. Where the reentrant call
// answers, both calls are given the same answer: a build without the
// reentrant calls asks the plain one alone.
struct Script {
  int reentrantResult;
  int reentrantErrno;
  const char* reentrantName;
  int reentrantClass;
  const char* plainName;
  int plainClass;
};

Script script;
int reentrantCalls = 0;
int plainCalls = 0;

char answerName[64];
char answerAddress[4] = {10, 0, 0, 1};
char* noAliases[] = {nullptr};
char* answerAddresses[] = {answerAddress, nullptr};

::hostent* Answer(::hostent* record, const char* name) {
  strncpy(answerName, name, sizeof answerName - 1);
  record->h_name = answerName;
  record->h_aliases = noAliases;
  record->h_addrtype = AF_INET;
  record->h_length = 4;
  record->h_addr_list = answerAddresses;
  return record;
}

int Reentrant(::hostent* record, ::hostent** result, int* hostError) {
  ++reentrantCalls;
  *result = nullptr;
  if (script.reentrantName == nullptr) {
    *hostError = script.reentrantClass;
    if (script.reentrantErrno != 0) errno = script.reentrantErrno;  // 0: untouched
    return script.reentrantResult;
  }
  *result = Answer(record, script.reentrantName);
  return 0;
}

::hostent* Plain() {
  static ::hostent record;
  ++plainCalls;
  if (script.plainName == nullptr) {
    h_errno = script.plainClass;
    // The same failure of the system beneath, where the reentrant call had it.
    if (script.plainClass == NETDB_INTERNAL) errno = script.reentrantErrno;
    return nullptr;
  }
  return Answer(&record, script.plainName);
}

}  // namespace

// The C library's own declarations name the parameters; these leave out
// what they do not read.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int gethostbyname_r(const char*, ::hostent* record, char*, size_t, ::hostent** result,
                    int* hostError) {
  return Reentrant(record, result, hostError);
}

int gethostbyaddr_r(const void*, socklen_t, int, ::hostent* record, char*, size_t,
                    ::hostent** result, int* hostError) {
  return Reentrant(record, result, hostError);
}

::hostent* gethostbyname(const char*) { return Plain(); }

::hostent* gethostbyaddr(const void*, socklen_t, int) { return Plain(); }
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

namespace {

// One lookup of each kind through the layer under test: the name, or null
// and the layer's last error.
struct Lookup {
  const char* name;
  int error;
};

Lookup Ask(hostent* (*lookup)()) {
  WSADATA data;
  EXPECT_EQ(0, WSAStartup(0x0101, &data));
  reentrantCalls = plainCalls = 0;
  errno = ERANGE;  // as an earlier call may have left it
  hostent* found = lookup();
  Lookup result = {found != nullptr ? found->h_name : nullptr,
                   found != nullptr ? 0 : WSAGetLastError()};
  EXPECT_EQ(0, WSACleanup());
  return result;
}

hostent* ByName() { return gethostbyname("192.168.100.200"); }

hostent* ByAddress() {
  // The four bytes of 192.168.100.200: a dotted text as long as any.
  const char bytes[4] = {static_cast<char>(192), static_cast<char>(168), 100,
                         static_cast<char>(200)};
  return gethostbyaddr(bytes, 4, FamilyInet);
}

// Whether the plain call answers after the reentrant one.
enum { ReentrantAnswers, PlainAnswers };

struct Case {
  const char* title;
  Script script;
  const char* name;  // the layer's answer, or null
  int error;         // its last error when there is none
  int answers;       // which call answers where the library has both
};

const Case cases[] = {
    {"a found answer",
     {0, 0, "printer.test", 0, "printer.test", 0},
     "printer.test",
     0,
     ReentrantAnswers},
    {"not found",
     {0, 0, nullptr, HOST_NOT_FOUND, nullptr, HOST_NOT_FOUND},
     nullptr,
     WSAHOST_NOT_FOUND,
     ReentrantAnswers},
    {"a temporary failure",
     {EAGAIN, EAGAIN, nullptr, TRY_AGAIN, nullptr, TRY_AGAIN},
     nullptr,
     WSATRY_AGAIN,
     ReentrantAnswers},
    {"the system beneath the resolver fails",
     {EMFILE, EMFILE, nullptr, NETDB_INTERNAL, nullptr, NETDB_INTERNAL},
     nullptr,
     WSAEMFILE,
     ReentrantAnswers},
    {"beyond the space: the plain call's answer",
     {ERANGE, ERANGE, nullptr, NETDB_INTERNAL, "big.test", 0},
     "big.test",
     0,
     PlainAnswers},
    {"beyond the space, said by errno alone: the plain call's answer",
     {-1, ERANGE, nullptr, NETDB_INTERNAL, "big.test", 0},
     "big.test",
     0,
     PlainAnswers},
    {"beyond the space: the plain call's own failure class",
     {ERANGE, ERANGE, nullptr, NETDB_INTERNAL, nullptr, HOST_NOT_FOUND},
     nullptr,
     WSAHOST_NOT_FOUND,
     PlainAnswers},
    {"beyond the space, then a temporary failure",
     {ERANGE, ERANGE, nullptr, NETDB_INTERNAL, nullptr, TRY_AGAIN},
     nullptr,
     WSATRY_AGAIN,
     PlainAnswers},
};

TEST(LayerAnswers, EachLookupReportsTheCallThatAnswered) {
  for (const Case& c : cases) {
    for (auto lookup : {ByName, ByAddress}) {
      SCOPED_TRACE(std::string(c.title) + (lookup == ByName ? ", by name" : ", by address"));
      script = c.script;
      Lookup result = Ask(lookup);
      EXPECT_STREQ(c.name, result.name);
      EXPECT_EQ(c.error, result.error);
      // The plain call is asked only where the reentrant one is missing or
      // its answer did not fit; the reentrant one, at most once.
      EXPECT_EQ(reentrantLookups ? 1 : 0, reentrantCalls);
      EXPECT_EQ(!reentrantLookups || c.answers == PlainAnswers, plainCalls == 1);
    }
  }
}

TEST(LayerAnswers, EachFailureOfTheSystemBeneathGivesItsCode) {
  // errno beside the C library's class for a failure of the system beneath
  // the resolver, and the code Windows Sockets gives the caller for that
  // failure, by its number in Windows Sockets' own header.
  const struct {
    int systemError;
    int code;
  } failures[] = {
      {EINTR, 10004},         // WSAEINTR: the call was interrupted
      {EFAULT, 10014},        // WSAEFAULT: a bad address
      {EINVAL, 10022},        // WSAEINVAL: an invalid argument
      {EMFILE, 10024},        // WSAEMFILE: too many open sockets, for the process
      {ENFILE, 10024},        // or for the whole system, the same code
      {EAFNOSUPPORT, 10047},  // WSAEAFNOSUPPORT: the address family
      {ENETDOWN, 10050},      // WSAENETDOWN: the network is down
      {ENETUNREACH, 10051},   // WSAENETUNREACH
      {ENOBUFS, 10055},       // WSAENOBUFS: no buffer space
      {ENOMEM, 10055},        // no memory, which Windows Sockets counts as the same
      {ETIMEDOUT, 10060},     // WSAETIMEDOUT
      {ECONNREFUSED, 10061},  // WSAECONNREFUSED
      {EHOSTUNREACH, 10065},  // WSAEHOSTUNREACH
      {EAGAIN, 11002},        // WSATRY_AGAIN: a temporary failure
      {ENOENT, 10050},        // any other: the network subsystem failed
  };
  for (const auto& f : failures) {
    for (auto lookup : {ByName, ByAddress}) {
      SCOPED_TRACE(std::string(strerror(f.systemError)) +
                   (lookup == ByName ? ", by name" : ", by address"));
      script = {f.systemError, f.systemError, nullptr, NETDB_INTERNAL, nullptr, NETDB_INTERNAL};
      Lookup result = Ask(lookup);
      EXPECT_EQ(nullptr, result.name);
      EXPECT_EQ(f.code, result.error);
    }
  }
}

TEST(LayerAnswers, ANameThatIsTheAddressOwnDottedText) {
  // Found by both calls, so the answer is the same whichever answers.
  script = {0, 0, "192.168.100.200", 0, "192.168.100.200", 0};
  Lookup reverse = Ask(ByAddress);
  if (namelessAsDotted) {
    // This library's answer for an address without a name.
    EXPECT_EQ(nullptr, reverse.name);
    EXPECT_EQ(WSAHOST_NOT_FOUND, reverse.error);
  } else {
    // A hosts line may name an address by its dotted text: that is a name.
    EXPECT_STREQ("192.168.100.200", reverse.name);
  }
  // A forward answer is what it is.
  EXPECT_STREQ("192.168.100.200", Ask(ByName).name);
  // Any other name, for the longest dotted text, is kept.
  script = {0, 0, "192.168.100.20", 0, "192.168.100.20", 0};
  EXPECT_STREQ("192.168.100.20", Ask(ByAddress).name);
}

}  // namespace
