// SPDX-License-Identifier: MIT
// The sockets layer's records and calls: the few Windows Sockets 1.1 calls
// that nettell makes, with their standard names and behaviour.
//
// Everything sits in namespace sockets, so that none of it stands in for the
// C library's functions of the same names. This header names nothing that
// <winsock.h> defines as a macro, so the Windows layer can include both;
// the error codes, which <winsock.h> does define as macros, are added by
// sockets/sockets.h. No function here prints.
#ifndef NETTELL_SOCKETS_CALLS_H
#define NETTELL_SOCKETS_CALLS_H

namespace sockets {

// The value of AF_INET, the IPv4 address family. The C library defines
// AF_INET as a macro, so the layer's own name for it differs.
enum { FamilyInet = 2 };

// The longest description and status texts, without their terminators.
enum { DescriptionLength = 256, StatusLength = 128 };

// What WSAStartup tells about the layer. Versions keep the major number in
// the low byte and the minor number in the high byte: 0x0101 is 1.1.
struct WSADATA {
  unsigned short wVersion;
  unsigned short wHighVersion;
  char szDescription[DescriptionLength + 1];
  char szSystemStatus[StatusLength + 1];
};

// A host record. h_addr_list holds four-byte IPv4 addresses in network byte
// order. Both lists end with a null entry; h_name may be null.
struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};

// An IPv4 address as four bytes in network byte order.
struct in_addr {
  unsigned char s_bytes[4];
};

// Starts the layer for the version asked for. Returns 0 and fills data on
// success; returns WSAVERNOTSUPPORTED for a version below 1.1 and WSAEFAULT
// for a null data. The result is the error code; WSAGetLastError is not set.
int WSAStartup(unsigned short versionRequested, WSADATA* data);

// Releases one start-up. Returns 0, or -1 with WSANOTINITIALISED as the last
// error when the layer was not started.
int WSACleanup();

// The code of the last failed call of this layer.
int WSAGetLastError();

// Looks up the IPv4 addresses of name. Returns the record, owned by the layer
// and valid until the next lookup, or null with the last error set.
hostent* gethostbyname(const char* name);

// Looks up the official name and aliases of an address of length bytes in
// family type. Returns the record as gethostbyname does, or null with the
// last error set.
hostent* gethostbyaddr(const char* address, int length, int type);

// Copies the local machine's name, NUL-terminated, into name, which holds
// length bytes. Returns 0, or -1 with the last error set.
int gethostname(char* name, int length);

// The address as dotted decimal text, in storage of the layer's that stays
// valid until the next call.
char* inet_ntoa(in_addr address);

}  // namespace sockets

#endif
