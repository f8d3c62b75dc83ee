# SPDX-License-Identifier: MIT
# What the POSIX sockets layer must know of its C library, found from the
# compiler under its flags, never from a toolchain file or the machine:
#   NETTELL_LIBC               glibc, musl, or the system's name for another
#   NETTELL_LIBC_VERSION       musl's version, as its loader prints it, or as
#                              a static program prints its __libc_version
#   NETTELL_REENTRANT_LOOKUPS  1 for gethostbyname_r and gethostbyaddr_r with
#                              glibc's arguments, 0 for the plain calls
#   NETTELL_NAMELESS_AS_DOTTED 1 where the library answers a nameless
#                              address with its own dotted text
include(CheckCXXSourceCompiles)

# Each check is a whole program that builds without a warning under any flags.
function(nettell_check_library variable macro_test)
  check_cxx_source_compiles("#include <stdio.h>
#if !(${macro_test})
#error not this library
#endif
int main() { return 0; }" ${variable})
endfunction()

# glibc says so in a macro. musl does not, by design: its headers are the
# only ones on Linux with bits/alltypes.h. uClibc also defines __GLIBC__.
nettell_check_library(NETTELL_LIBC_IS_GLIBC "defined(__GLIBC__) && !defined(__UCLIBC__)")
nettell_check_library(NETTELL_LIBC_IS_MUSL "defined(__linux__) && !defined(__GLIBC__) && \
defined(__has_include) && __has_include(<bits/alltypes.h>)")
if(NETTELL_LIBC_IS_GLIBC)
  set(NETTELL_LIBC glibc)
elseif(NETTELL_LIBC_IS_MUSL)
  set(NETTELL_LIBC musl)
else()
  set(NETTELL_LIBC ${CMAKE_SYSTEM_NAME})
endif()

# musl has no call that tells its version: its loader, libc.so, beside the
# C library the compiler links, prints it (under the emulator for another CPU).
set(NETTELL_LIBC_VERSION "")
if(NETTELL_LIBC STREQUAL "musl")
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-libc)
  file(WRITE ${probe}.cc "int main() { return 0; }\n")
  separate_arguments(flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${probe}.cc -o ${probe} -Wl,-t
    OUTPUT_VARIABLE trace ERROR_VARIABLE trace RESULT_VARIABLE ignored)
  string(REGEX MATCH "[^\n]*/libc\\.(a|so)" library "${trace}")
  get_filename_component(folder "${library}" DIRECTORY)
  if(folder AND EXISTS ${folder}/libc.so)
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${folder}/libc.so
      OUTPUT_QUIET ERROR_VARIABLE banner RESULT_VARIABLE ignored)
    string(REGEX MATCH "Version ([0-9][0-9.]*)" found "${banner}")
    set(NETTELL_LIBC_VERSION "${CMAKE_MATCH_1}")
  endif()
  # A static musl holds its version in __libc_version (what its loader
  # prints), which a program linked with it prints: zig's musl, which has
  # no loader beside it, too.
  if(NOT NETTELL_LIBC_VERSION)
    file(WRITE ${probe}-version.cc "#include <stdio.h>\nextern \"C\" const char __libc_version[];\n\
int main() { return puts(__libc_version) < 0; }\n")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -static ${probe}-version.cc -o ${probe}-version
      RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(NOT failed)
      execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${probe}-version
        OUTPUT_VARIABLE printed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE ignored)
      string(REGEX MATCH "^[0-9][0-9.]*$" NETTELL_LIBC_VERSION "${printed}")
    endif()
  endif()
  if(NOT NETTELL_LIBC_VERSION)
    message(WARNING "musl's version not found (no libc.so that runs beside the C library linked, "
      "and no __libc_version in it): /? names no version")
  endif()
endif()

# The reentrant lookups are extensions: glibc, musl and FreeBSD have them
# with the same arguments, macOS and OpenBSD lack them, NetBSD's take others.
check_cxx_source_compiles([[
#include <netdb.h>
#include <sys/socket.h>
int main() {
  static char space[1024];
  static const unsigned char address[4] = {127, 0, 0, 1};
  hostent record;
  hostent* found = nullptr;
  int hostError = 0;
  int byName = gethostbyname_r("localhost", &record, space, sizeof space, &found, &hostError);
  int byAddress = gethostbyaddr_r(address, sizeof address, AF_INET, &record, space, sizeof space,
                                  &found, &hostError);
  return byName + byAddress;
}]] NETTELL_HAVE_REENTRANT_LOOKUPS)
if(NETTELL_PLAIN_CALLS)
  set(NETTELL_REENTRANT_LOOKUPS 0)
  set(calls "plain (NETTELL_PLAIN_CALLS)")
elseif(NETTELL_HAVE_REENTRANT_LOOKUPS)
  set(NETTELL_REENTRANT_LOOKUPS 1)
  set(calls "reentrant")
elseif(NETTELL_LIBC MATCHES "^(glibc|musl)$")
  # Both have them: the check failed under these flags, and the build would
  # quietly ask the slower calls. CMake 3.26 keeps its checks in a new log.
  set(log CMakeConfigureLog.yaml)
  if(CMAKE_VERSION VERSION_LESS 3.26)
    set(log CMakeError.log)
  endif()
  message(FATAL_ERROR "${NETTELL_LIBC} has gethostbyname_r and gethostbyaddr_r, but the configure "
    "check for them did not compile with these flags (CMAKE_CXX_FLAGS: '${CMAKE_CXX_FLAGS}'): see "
    "${CMAKE_BINARY_DIR}/CMakeFiles/${log}. -DNETTELL_PLAIN_CALLS=ON asks the plain calls.")
else()
  set(NETTELL_REENTRANT_LOOKUPS 0)
  set(calls "plain (no gethostbyname_r with glibc's arguments)")
endif()

# musl answers a reverse lookup of an address that has no name with its own
# dotted text, where others fail: the layer reads that as not found.
if(NETTELL_LIBC STREQUAL "musl")
  set(NETTELL_NAMELESS_AS_DOTTED 1)
  set(nameless "an answer named by its own dotted text is not found")
else()
  set(NETTELL_NAMELESS_AS_DOTTED 0)
  set(nameless "as answered")
endif()

string(STRIP "${NETTELL_LIBC} ${NETTELL_LIBC_VERSION}" library)
message(STATUS "C library: ${library}; lookups: ${calls}; nameless addresses: ${nameless}")
