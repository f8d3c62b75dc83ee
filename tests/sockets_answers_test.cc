// SPDX-License-Identifier: MIT
// How the sockets layer over the C library reads the library's answers,
// against lookups this test scripts: its definitions of gethostbyname,
// gethostbyaddr and their reentrant forms stand in for the C library's. The
// layer is built into this test twice, with and without the rule for a
// library that answers a nameless address with its own dotted text; each
// copy asks the reentrant calls as the real build does.
#include <errno.h>
#include <netdb.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "sockets/sockets.h"

// The build defines it where the C library has the reentrant calls.
#ifndef NETTELL_REENTRANT_LOOKUPS
#define NETTELL_REENTRANT_LOOKUPS 0
#endif

namespace {

using namespace sockets;  // the error codes
using sockets::FamilyInet;
using sockets::gethostbyaddr;
using sockets::gethostbyname;
using sockets::hostent;

// What the scripted C library answers. A call with a name answers with that
// name as the official one and no alias; a call without one fails with its
// class in h_errno. Where the reentrant call finds the space enough, both
// calls are given the same answer: a build without the reentrant calls asks
// the plain one alone.
struct Script {
  int reentrantResult;  // 0, or ERANGE: the answer did not fit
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
  if (script.reentrantResult != 0) {
    *hostError = NETDB_INTERNAL;  // as glibc says that the space was short
    errno = script.reentrantResult;
    return script.reentrantResult;
  }
  if (script.reentrantName == nullptr) {
    *hostError = script.reentrantClass;
    return 0;
  }
  *result = Answer(record, script.reentrantName);
  return 0;
}

::hostent* Plain() {
  static ::hostent record;
  ++plainCalls;
  if (script.plainName == nullptr) {
    h_errno = script.plainClass;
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

struct Case {
  const char* title;
  Script script;
  const char* name;  // the layer's answer, or null
  int error;         // its last error when there is none
};

const Case cases[] = {
    {"a found answer", {0, "printer.test", 0, "printer.test", 0}, "printer.test", 0},
    {"not found",
     {0, nullptr, HOST_NOT_FOUND, nullptr, HOST_NOT_FOUND},
     nullptr,
     WSAHOST_NOT_FOUND},
    {"a temporary failure", {0, nullptr, TRY_AGAIN, nullptr, TRY_AGAIN}, nullptr, WSATRY_AGAIN},
    {"beyond the space: the plain call's answer",
     {ERANGE, nullptr, 0, "big.test", 0},
     "big.test",
     0},
    {"beyond the space: the plain call's own failure class",
     {ERANGE, nullptr, 0, nullptr, HOST_NOT_FOUND},
     nullptr,
     WSAHOST_NOT_FOUND},
    {"beyond the space, then a temporary failure",
     {ERANGE, nullptr, 0, nullptr, TRY_AGAIN},
     nullptr,
     WSATRY_AGAIN},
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
      EXPECT_EQ(NETTELL_REENTRANT_LOOKUPS, reentrantCalls);
      EXPECT_EQ(!NETTELL_REENTRANT_LOOKUPS || c.script.reentrantResult == ERANGE, plainCalls == 1);
    }
  }
}

TEST(LayerAnswers, ANameThatIsTheAddressOwnDottedText) {
  // Found by both calls, so the answer is the same whichever answers.
  script = {0, "192.168.100.200", 0, "192.168.100.200", 0};
  Lookup reverse = Ask(ByAddress);
  if (NETTELL_NAMELESS_AS_DOTTED) {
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
  script = {0, "192.168.100.20", 0, "192.168.100.20", 0};
  EXPECT_STREQ("192.168.100.20", Ask(ByAddress).name);
}

}  // namespace
