// SPDX-License-Identifier: MIT
// Asks Windows Sockets what nettell.exe asks it, so that the end-to-end
// tests of the Windows build compare nettell.exe with the platform's own
// answers, as libc_answer does for the C library.
//
//   winsock_answer name NAME        gethostbyname(NAME)
//   winsock_answer address A.B.C.D  gethostbyaddr of those four bytes
//   winsock_answer argument TEXT    TEXT as the program received it
//   winsock_answer status           WSAStartup's description and status
//   winsock_answer hostname         gethostname
//
// Prints fields separated by NUL bytes, as libc_answer does. A found
// record: found, has-name, name, alias count, aliases..., address count,
// addresses as dotted text. A failure: failed, the WSAGetLastError code, 0.
// Names, addresses and arguments may follow one another (name A argument
// B ...), as libc_answer's do: one run answers them all, in order. Under
// Wine each run costs a program's start.
#include <winsock.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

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
    Field("failed");
    Field(WSAGetLastError());
    Field(0);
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

bool AreQuestions(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2) {
    if (strcmp(argv[i], "name") != 0 && strcmp(argv[i], "address") != 0 &&
        strcmp(argv[i], "argument") != 0) {
      return false;
    }
  }
  return true;
}

void Answer(const char* kind, const char* text) {
  if (strcmp(kind, "name") == 0) {
    PrintAnswer(gethostbyname(text));
  } else if (strcmp(kind, "address") == 0) {
    unsigned long address = inet_addr(text);
    PrintAnswer(gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET));
  } else {
    Field(text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Fields go out as they are: no text-mode translation of line feeds.
  _setmode(_fileno(stdout), _O_BINARY);
  WSADATA data;
  if (WSAStartup(0x0101, &data) != 0) return 3;
  int status = 2;
  if (argc >= 3 && argc % 2 == 1 && AreQuestions(argc, argv)) {
    for (int i = 1; i < argc; i += 2) Answer(argv[i], argv[i + 1]);
    status = 0;
  } else if (argc == 2 && strcmp(argv[1], "status") == 0) {
    Field(data.szDescription);
    Field(data.szSystemStatus);
    status = 0;
  } else if (argc == 2 && strcmp(argv[1], "hostname") == 0) {
    char name[256] = "";
    Field(gethostname(name, 255) == 0 ? name : "");
    status = 0;
  } else {
    fprintf(stderr,
            "usage: winsock_answer {name NAME | address A.B.C.D | argument TEXT}... | status | "
            "hostname\n");
  }
  fflush(stdout);
  WSACleanup();
  return status;
}
