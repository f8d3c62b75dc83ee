// SPDX-License-Identifier: MIT
// The parts of the sockets layer over the C library that its tests reach
// directly: how it names a failure, and how it describes itself.
#ifndef NETTELL_SOCKETS_SOCKETS_POSIX_H
#define NETTELL_SOCKETS_SOCKETS_POSIX_H

namespace sockets {

// The Windows Sockets code for a failed hostent lookup of the C library,
// given its h_errno and errno. The resolver's four classes keep their
// meaning; an internal failure is named by errno. Never returns 0.
int ResolverErrorCode(int hostError, int systemError);

// The Windows Sockets code for a failed system call's errno. Errors with no
// closer match read as WSAENETDOWN, the standard's word for a network
// subsystem that failed. Never returns 0.
int SystemErrorCode(int systemError);

// Writes the layer's description, "nettell VERSION sockets 1.1 on the
// LIBRARY VERSION", into text, which holds size bytes. A null or empty
// libraryVersion leaves the version and its space out. Text that does not
// fit is cut short; the result is always NUL-terminated.
void DescribeLayer(char* text, int size, const char* library, const char* libraryVersion);

}  // namespace sockets

#endif
