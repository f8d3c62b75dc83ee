// SPDX-License-Identifier: MIT
// The sockets layer: what run control and reporting see of it, the same on
// every platform. sockets_posix.cc provides it over the C library's resolver,
// sockets_win32.cc over the real Windows Sockets; the tests link a scripted
// layer in its place.
#ifndef NETTELL_SOCKETS_SOCKETS_H
#define NETTELL_SOCKETS_SOCKETS_H

#include "sockets/calls.h"

namespace sockets {

// Error codes of the Windows Sockets standard that nettell names.
enum {
  WSAEINTR = 10004,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEINPROGRESS = 10036,
  WSAEAFNOSUPPORT = 10047,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENOBUFS = 10055,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTUNREACH = 10065,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

}  // namespace sockets

#endif
