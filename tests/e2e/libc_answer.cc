// SPDX-License-Identifier: MIT
// Asks the C library's own hostent resolver what nettell asks it, so that
// the end-to-end tests compare nettell with the C library rather than with
// answers written down by hand.
//
//   libc_answer name NAME       gethostbyname(NAME)
//   libc_answer address A.B.C.D gethostbyaddr of those four bytes
//   libc_answer library         which C library this is, as it tells at
//                               run time: glibc's name and version, or
//                               else its text for errno 0 ("Success" in
//                               glibc, "No error information" in musl),
//                               and a static musl's version beside it, its
//                               __libc_version (LIBC_ANSWER_STATIC_MUSL)
//
// Questions may follow one another (name A address B name C ...): one run
// answers them all, in order, each with errno cleared as a new process
// finds it. Under QEMU each run costs a program's start.
//
// Prints fields ended by NUL bytes, an answer's after another's. A found
// record:
//   found, has-name (0 or 1), name, alias count, aliases..., address count,
//   addresses as dotted text...
// A failure:
//   failed, h_errno, errno
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

void Field(const char* text) { fwrite(text, 1, strlen(text) + 1, stdout); }

void Field(int number) {
  char text[16];
  snprintf(text, sizeof text, "%d", number);
  Field(text);
}

int Count(char** list) {
  int count = 0;
  while (list[count] != nullptr) ++count;
  return count;
}

int PrintAnswer(hostent* host) {
  if (host == nullptr) {
    int systemError = errno;
    Field("failed");
    Field(h_errno);
    Field(systemError);
    return 0;
  }
  Field("found");
  Field(host->h_name != nullptr);
  Field(host->h_name != nullptr ? host->h_name : "");
  Field(Count(host->h_aliases));
  for (char** alias = host->h_aliases; *alias != nullptr; ++alias) Field(*alias);
  Field(Count(host->h_addr_list));
  for (char** address = host->h_addr_list; *address != nullptr; ++address) {
    unsigned char* b = reinterpret_cast<unsigned char*>(*address);
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    Field(text);
  }
  return 0;
}

}  // namespace

#if LIBC_ANSWER_STATIC_MUSL
// What musl's loader prints as its version; in its static library alone.
extern "C" const char __libc_version[];
#endif

int PrintLibrary() {
#if defined(_CS_GNU_LIBC_VERSION)
  char version[64];
  if (confstr(_CS_GNU_LIBC_VERSION, version, sizeof version) > 0) {
    Field(version);
    return 0;
  }
#endif
  Field(strerror(0));
#if LIBC_ANSWER_STATIC_MUSL
  Field(__libc_version);
#endif
  return 0;
}

namespace {

bool IsQuestion(const char* kind, const char* text) {
  unsigned char address[4];
  return strcmp(kind, "name") == 0 ||
         (strcmp(kind, "address") == 0 && inet_pton(AF_INET, text, address) == 1);
}

void Answer(const char* kind, const char* text) {
  errno = 0;
  unsigned char address[4];
  if (strcmp(kind, "name") == 0) {
    PrintAnswer(gethostbyname(text));
  } else if (inet_pton(AF_INET, text, address) == 1) {
    PrintAnswer(gethostbyaddr(address, 4, AF_INET));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "library") == 0) return PrintLibrary();
  bool wellFormed = argc >= 3 && argc % 2 == 1;
  for (int i = 1; wellFormed && i < argc; i += 2) wellFormed = IsQuestion(argv[i], argv[i + 1]);
  if (!wellFormed) {
    fprintf(stderr, "usage: libc_answer {name NAME | address A.B.C.D}... | library\n");
    return 2;
  }
  for (int i = 1; i < argc; i += 2) Answer(argv[i], argv[i + 1]);
  return 0;
}
