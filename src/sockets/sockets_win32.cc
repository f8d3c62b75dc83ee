// SPDX-License-Identifier: MIT
// The sockets layer on Windows: every call goes to the Windows Sockets 1.1
// call of the same name in WSOCK32.DLL, and its result and error code come
// back unchanged. Only the records are copied, from the platform's shapes
// into the layer's own, which run control and reporting read.
#include <winsock.h>

#include <string.h>

#include "sockets/calls.h"

namespace sockets {
namespace {

hostent record;  // the layer's copy of the last answer's fields

// Copies the NUL-terminated text into to, which holds size bytes, cutting
// it short rather than overrunning.
void CopyText(char* to, size_t size, const char* from) {
  size_t length = strnlen(from, size - 1);
  memcpy(to, from, length);
  to[length] = '\0';
}

// The platform's answer as the layer's record; a failure stays null, with
// the platform's own last error.
hostent* Keep(const ::hostent* found) {
  if (found == nullptr) return nullptr;
  record.h_name = found->h_name;
  record.h_aliases = found->h_aliases;
  record.h_addrtype = found->h_addrtype;
  record.h_length = found->h_length;
  record.h_addr_list = found->h_addr_list;
  return &record;
}

}  // namespace

int WSAStartup(unsigned short versionRequested, WSADATA* data) {
  if (data == nullptr) return ::WSAStartup(versionRequested, nullptr);
  ::WSADATA found;
  int result = ::WSAStartup(versionRequested, &found);
  if (result == 0) {
    data->wVersion = found.wVersion;
    data->wHighVersion = found.wHighVersion;
    CopyText(data->szDescription, sizeof data->szDescription, found.szDescription);
    CopyText(data->szSystemStatus, sizeof data->szSystemStatus, found.szSystemStatus);
  }
  return result;
}

int WSACleanup() { return ::WSACleanup(); }

int WSAGetLastError() { return ::WSAGetLastError(); }

hostent* gethostbyname(const char* name) { return Keep(::gethostbyname(name)); }

hostent* gethostbyaddr(const char* address, int length, int type) {
  return Keep(::gethostbyaddr(address, length, type));
}

int gethostname(char* name, int length) { return ::gethostname(name, length); }

char* inet_ntoa(in_addr address) {
  ::in_addr platform;
  memcpy(&platform, address.s_bytes, sizeof address.s_bytes);
  return ::inet_ntoa(platform);
}

}  // namespace sockets
