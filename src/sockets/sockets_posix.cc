// SPDX-License-Identifier: MIT
// The sockets layer over the C library's hostent resolver.
//
// Lookups go to the C library's gethostbyname_r and gethostbyaddr_r, so they
// ask the host database exactly as its own tools do, through the name service
// switch where the library has one: IPv4 addresses in the order the database
// gives them, the official name with every alias, and the resolver's own
// class for a failure.
#include "sockets/sockets.h"

#include <errno.h>
#include <netdb.h>
#include <string.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "sockets/sockets_posix.h"

#ifndef NETTELL_VERSION
#define NETTELL_VERSION "0"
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

// The C library's reentrant lookups build their answer in space the caller
// gives. Its plain gethostbyname and gethostbyaddr start with a small space
// of their own and run the whole lookup again, from the top of the hosts
// file or with a new question to the name server, each time the answer does
// not fit; space for any ordinary answer makes one lookup do. Only pages the
// answer fills are ever touched. An answer larger still goes to the plain
// call, which grows its space as far as it must.
char answerSpace[256 * 1024];
::hostent answerRecord;

// Keeps the C library's answer, or names its failure from hostError, the
// resolver's class, and errno. Must run before anything else can change
// errno.
hostent* Answer(::hostent* found, int hostError) {
  if (found == nullptr) return FailLookup(ResolverErrorCode(hostError, errno));
  record.h_name = found->h_name;
  record.h_aliases = found->h_aliases;
  record.h_addrtype = static_cast<short>(found->h_addrtype);
  record.h_length = static_cast<short>(found->h_length);
  record.h_addr_list = found->h_addr_list;
  return &record;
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

// Some resolvers (musl's) answer for an address that has no name with the
// address's own dotted text as its name: no name was found.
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
// own version at run time; for any other, the build may name it.
const char* LibraryName() {
#if defined(__GLIBC__)
  return "GNU C Library";
#elif defined(NETTELL_LIBC_NAME)
  return NETTELL_LIBC_NAME;
#else
  return "C library";
#endif
}

const char* LibraryVersion() {
#if defined(__GLIBC__)
  return gnu_get_libc_version();
#elif defined(NETTELL_LIBC_VERSION)
  return NETTELL_LIBC_VERSION;
#else
  return nullptr;
#endif
}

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
  ::hostent* found = nullptr;
  int hostError = 0;
  if (::gethostbyname_r(name, &answerRecord, answerSpace, sizeof answerSpace, &found, &hostError) ==
      ERANGE) {
    found = ::gethostbyname(name);
    hostError = h_errno;
  }
  return Answer(found, hostError);
}

hostent* gethostbyaddr(const char* address, int length, int type) {
  if (startups == 0) return FailLookup(WSANOTINITIALISED);
  if (type != FamilyInet) return FailLookup(WSAEAFNOSUPPORT);
  if (address == nullptr || length != 4) return FailLookup(WSAEFAULT);
  ::hostent* found = nullptr;
  int hostError = 0;
  if (::gethostbyaddr_r(address, 4, AF_INET, &answerRecord, answerSpace, sizeof answerSpace, &found,
                        &hostError) == ERANGE) {
    found = ::gethostbyaddr(address, 4, AF_INET);
    hostError = h_errno;
  }
  if (found != nullptr && IsOwnDottedText(found->h_name, address)) {
    return FailLookup(WSAHOST_NOT_FOUND);
  }
  return Answer(found, hostError);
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
