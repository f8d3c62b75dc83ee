// SPDX-License-Identifier: MIT
// The sockets layer over the C library's hostent resolver.
//
// Lookups go to the C library's gethostbyname and gethostbyaddr, so they ask
// the host database exactly as its own tools do, through the name service
// switch where the library has one: IPv4 addresses in the order the database
// gives them, the official name with every alias, and the resolver's own
// class for a failure. Where the library has the reentrant gethostbyname_r
// and gethostbyaddr_r with glibc's arguments (glibc, musl, FreeBSD), the
// build finds them and the layer asks them first.
#include "sockets/sockets.h"

#include <errno.h>
#include <netdb.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>
#if NETTELL_LIBC_GLIBC
#include <gnu/libc-version.h>
#elif defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include "sockets/sockets_posix.h"

#ifndef NETTELL_VERSION
#define NETTELL_VERSION "0"
#endif
// Set by the build: whether the C library has the reentrant lookups with
// glibc's arguments, and whether it answers an address that has no name with
// the address's own dotted text (musl does).
#ifndef NETTELL_REENTRANT_LOOKUPS
#define NETTELL_REENTRANT_LOOKUPS 0
#endif
#ifndef NETTELL_NAMELESS_AS_DOTTED
#define NETTELL_NAMELESS_AS_DOTTED 0
#endif
// Set by the build where the C library is glibc, which tells its version.
#ifndef NETTELL_LIBC_GLIBC
#define NETTELL_LIBC_GLIBC 0
#endif

namespace sockets {
namespace {

int startups = 0;  // WSAStartup calls not yet matched by WSACleanup
int lastError = 0;
hostent record;  // the layer's copy of the C library's last answer

struct ErrorPair {
  int system;
  int code;
};

const ErrorPair systemErrors[] = {
    {EINTR, WSAEINTR},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {EAGAIN, WSATRY_AGAIN},
};

hostent* FailLookup(int code) {
  lastError = code;
  return nullptr;
}

int FailCall(int code) {
  lastError = code;
  return -1;
}

#if NETTELL_REENTRANT_LOOKUPS
// The C library's reentrant lookups build their answer in space the caller
// gives. Its plain gethostbyname and gethostbyaddr start with a small space
// of their own and run the whole lookup again, from the top of the hosts
// file or with a new question to the name server, each time the answer does
// not fit; space for any ordinary answer makes one lookup do. The space costs
// only the pages a lookup writes: those the answer fills and, as glibc's
// hosts-file reader writes the space's last byte, the last page too.
// An answer larger still goes to the plain call, which grows its space as
// far as it must.
char answerSpace[256 * 1024];
::hostent answerRecord;
#endif

// The C library's answer as the layer's record.
hostent* Keep(const ::hostent* found) {
  record.h_name = found->h_name;
  record.h_aliases = found->h_aliases;
  record.h_addrtype = static_cast<short>(found->h_addrtype);
  record.h_length = static_cast<short>(found->h_length);
  record.h_addr_list = found->h_addr_list;
  return &record;
}

// What the C library said: its record, or null with the resolver's class
// and errno as the call left them.
struct LibraryAnswer {
  const ::hostent* found;
  int hostError;
  int systemError;
};

// Asks the C library about a name or, with name null, about the four bytes
// at address: the reentrant call where the library has one, and the plain
// call where it has none or where the answer did not fit the space, which
// the reentrant call says by returning ERANGE (glibc, musl) or by failing
// with errno ERANGE (some other libraries). Then the plain call's own
// answer, or its own failure class, stands.
LibraryAnswer AskLibrary(const char* name, const char* address) {
  ::hostent* found = nullptr;
  int hostError = 0;
  int result = ERANGE;
#if NETTELL_REENTRANT_LOOKUPS
  errno = 0;
  result = name != nullptr ? ::gethostbyname_r(name, &answerRecord, answerSpace, sizeof answerSpace,
                                               &found, &hostError)
                           : ::gethostbyaddr_r(address, 4, AF_INET, &answerRecord, answerSpace,
                                               sizeof answerSpace, &found, &hostError);
  if (found == nullptr && errno == ERANGE) result = ERANGE;
#endif
  if (result == ERANGE) {
    found = name != nullptr ? ::gethostbyname(name) : ::gethostbyaddr(address, 4, AF_INET);
    hostError = h_errno;
  }
  return {found, hostError, errno};
}

// Keeps a found answer, or names the failure from the resolver's class and
// errno.
hostent* Answer(const LibraryAnswer& answer) {
  if (answer.found == nullptr) {
    return FailLookup(ResolverErrorCode(answer.hostError, answer.systemError));
  }
  return Keep(answer.found);
}

// Writes the four bytes of an address as dotted text, each in decimal.
void FormatDotted(const unsigned char bytes[4], char* text) {
  for (int i = 0; i < 4; ++i) {
    unsigned value = bytes[i];
    if (i > 0) *text++ = '.';
    if (value >= 100) *text++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *text++ = static_cast<char>('0' + value / 10 % 10);
    *text++ = static_cast<char>('0' + value % 10);
  }
  *text = '\0';
}

// Whether name is the dotted text of the four bytes at address.
int IsOwnDottedText(const char* name, const char* address) {
  char dotted[sizeof "255.255.255.255"];
  FormatDotted(reinterpret_cast<const unsigned char*>(address), dotted);
  return name != nullptr && strcmp(name, dotted) == 0;
}

// Appends text to the NUL-terminated string in buffer of size bytes,
// cutting it short rather than overrunning.
void Append(char* buffer, int size, const char* text) {
  int length = static_cast<int>(strlen(buffer));
  while (*text != '\0' && length < size - 1) buffer[length++] = *text++;
  buffer[length] = '\0';
}

// The C library the layer runs on, for its description. glibc tells its
// own version at run time; for musl the build names it. Any other is named
// by the system it comes with, and that system's release: the C library of
// macOS or of a BSD is part of the system. macOS tells its version as its
// users know it (14.5), where uname gives Darwin's kernel release; any
// other system is named as uname tells it.
#if NETTELL_LIBC_GLIBC
const char* LibraryName() { return "GNU C Library"; }
const char* LibraryVersion() { return gnu_get_libc_version(); }
#elif defined(NETTELL_LIBC_NAME)
const char* LibraryName() { return NETTELL_LIBC_NAME; }
#if defined(NETTELL_LIBC_VERSION)
const char* LibraryVersion() { return NETTELL_LIBC_VERSION; }
#else
const char* LibraryVersion() { return nullptr; }
#endif
#elif defined(__APPLE__)
const char* LibraryName() { return "C library of macOS"; }

const char* LibraryVersion() {
  static char version[32];  // empty if the system does not tell it
  size_t size = sizeof version - 1;
  if (version[0] == '\0' &&
      sysctlbyname("kern.osproductversion", version, &size, nullptr, 0) != 0) {
    version[0] = '\0';
  }
  return version;
}
#else
const utsname& SystemName() {
  static utsname system;  // all empty if uname fails
  if (system.sysname[0] == '\0') uname(&system);
  return system;
}

const char* LibraryName() {
  static char name[sizeof "C library of " + sizeof SystemName().sysname];
  name[0] = '\0';
  Append(name, sizeof name, "C library");
  if (SystemName().sysname[0] != '\0') {
    Append(name, sizeof name, " of ");
    Append(name, sizeof name, SystemName().sysname);
  }
  return name;
}

const char* LibraryVersion() { return SystemName().release; }
#endif

}  // namespace

void DescribeLayer(char* text, int size, const char* library, const char* libraryVersion) {
  if (size <= 0) return;
  text[0] = '\0';
  Append(text, size, "nettell " NETTELL_VERSION " sockets 1.1 on the ");
  Append(text, size, library);
  if (libraryVersion != nullptr && libraryVersion[0] != '\0') {
    Append(text, size, " ");
    Append(text, size, libraryVersion);
  }
}

int SystemErrorCode(int systemError) {
  for (const ErrorPair& pair : systemErrors) {
    if (pair.system == systemError) return pair.code;
  }
  return WSAENETDOWN;
}

int ResolverErrorCode(int hostError, int systemError) {
#ifndef NETDB_INTERNAL
  // musl gives every failure one of the four classes: errno adds nothing.
  static_cast<void>(systemError);
#endif
  switch (hostError) {
    case HOST_NOT_FOUND:
      return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
      return WSATRY_AGAIN;
    case NO_DATA:
      return WSANO_DATA;
#ifdef NETDB_INTERNAL
    // glibc's class for a failure of the system beneath the resolver,
    // named by errno; musl has no such class.
    case NETDB_INTERNAL:
      return SystemErrorCode(systemError);
#endif
    // NO_RECOVERY, and a failure that came without any class at all.
    default:
      return WSANO_RECOVERY;
  }
}

int WSAStartup(unsigned short versionRequested, WSADATA* data) {
  int major = versionRequested & 0xff;
  int minor = versionRequested >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (data == nullptr) return WSAEFAULT;

  // Version 1.1 is the only one there is; a later request is answered
  // with 1.1, as the standard negotiates.
  data->wVersion = 0x0101;
  data->wHighVersion = 0x0101;
  DescribeLayer(data->szDescription, sizeof data->szDescription, LibraryName(), LibraryVersion());
  data->szSystemStatus[0] = '\0';
  Append(data->szSystemStatus, sizeof data->szSystemStatus,
         "Running, host lookups through the C library's resolver");
  ++startups;
  return 0;
}

int WSACleanup() {
  if (startups == 0) return FailCall(WSANOTINITIALISED);
  --startups;
  return 0;
}

int WSAGetLastError() { return lastError; }

hostent* gethostbyname(const char* name) {
  if (startups == 0) return FailLookup(WSANOTINITIALISED);
  if (name == nullptr) return FailLookup(WSAEFAULT);
  return Answer(AskLibrary(name, nullptr));
}

hostent* gethostbyaddr(const char* address, int length, int type) {
  if (startups == 0) return FailLookup(WSANOTINITIALISED);
  if (type != FamilyInet) return FailLookup(WSAEAFNOSUPPORT);
  if (address == nullptr || length != 4) return FailLookup(WSAEFAULT);
  LibraryAnswer answer = AskLibrary(nullptr, address);
  if (NETTELL_NAMELESS_AS_DOTTED && answer.found != nullptr &&
      IsOwnDottedText(answer.found->h_name, address)) {
    // This library's answer for an address with no name: none was found.
    return FailLookup(WSAHOST_NOT_FOUND);
  }
  return Answer(answer);
}

int gethostname(char* name, int length) {
  if (startups == 0) return FailCall(WSANOTINITIALISED);
  if (name == nullptr || length <= 0) return FailCall(WSAEFAULT);
  if (::gethostname(name, static_cast<size_t>(length)) != 0) {
    return FailCall(errno == ENAMETOOLONG ? WSAEFAULT : SystemErrorCode(errno));
  }
  // A name that fills the buffer may come back without its terminator.
  name[length - 1] = '\0';
  return 0;
}

char* inet_ntoa(in_addr address) {
  static char text[sizeof "255.255.255.255"];
  FormatDotted(address.s_bytes, text);
  return text;
}

}  // namespace sockets
