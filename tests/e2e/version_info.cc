// SPDX-License-Identifier: MIT
// Reads a Windows program's version resource as Explorer's Properties and
// PowerShell's VersionInfo do, through GetFileVersionInfo, and checks it:
//
//   version_info PROGRAM VERSION
//
// Prints each field it reads; exits 1 when a field is missing, when a
// version is not VERSION (or its numbers), or when the copyright line does
// not name the licence.
#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

const char* Field(void* info, const char* name) {
  char path[128];
  snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info, path, &value, &length) || length == 0) return nullptr;
  return static_cast<const char*>(value);
}

int Expect(const char* name, const char* value, const char* wanted) {
  printf("%s: %s\n", name, value != nullptr ? value : "(none)");
  if (value == nullptr) return 1;
  return wanted != nullptr && strstr(value, wanted) == nullptr ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: version_info PROGRAM VERSION\n");
    return 2;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  static char info[65536];
  if (size == 0 || size > sizeof info || !GetFileVersionInfoA(argv[1], 0, size, info)) {
    printf("no version resource in %s\n", argv[1]);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  char numbers[64] = "";
  if (VerQueryValueA(info, "\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr) {
    snprintf(numbers, sizeof numbers, "%u.%u.%u", unsigned{HIWORD(fixed->dwFileVersionMS)},
             unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)});
  }
  int failures = Expect("file version numbers", numbers, argv[2]);
  failures += strcmp(numbers, argv[2]) != 0;
  failures += Expect("FileVersion", Field(info, "FileVersion"), argv[2]);
  failures += Expect("ProductVersion", Field(info, "ProductVersion"), argv[2]);
  failures += Expect("ProductName", Field(info, "ProductName"), "nettell");
  failures += Expect("FileDescription", Field(info, "FileDescription"), "nettell");
  failures += Expect("LegalCopyright", Field(info, "LegalCopyright"), "MIT License");
  return failures == 0 ? 0 : 1;
}
