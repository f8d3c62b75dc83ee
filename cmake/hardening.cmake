# SPDX-License-Identifier: MIT
# Hardening as the distributions build their programs (Debian's
# hardening=+all, Ubuntu's and Fedora's defaults, the OpenSSF compiler
# hardening guide): each feature only where this compiler and linker take
# it, found by building a small program with it under the build's own
# flags, and only where those flags (a packager's CXXFLAGS and LDFLAGS) do
# not already decide it, on or off: a packager's choice stands, and nothing
# is defined twice. -DNETTELL_HARDENING=OFF leaves it all to them.
#
#   ELF (Linux):  PIE (static-pie for a static program), RELRO with
#                 BIND_NOW, a stack that is not executable, the stack
#                 protector, stack clash protection, _FORTIFY_SOURCE where
#                 optimising and the C library has it, the C++ library's
#                 assertions, CET on x86 and branch protection on arm64
#   PE (Windows): ASLR (high-entropy on 64-bit), DEP, the stack protector,
#                 _FORTIFY_SOURCE where mingw-w64 has it
#   others:       the toolchain's own defaults (macOS links every program
#                 position-independent)
#
# Sets NETTELL_STACK_PROTECTOR when the programs are built with the stack
# protector, whoever asked for it. One status line reports every decision.
include(CheckCXXSourceCompiles)

option(NETTELL_HARDENING "Harden the programs as the distributions do, where the build's own flags leave it open" ON)

set(hardened "")     # what nettell adds
set(theirs "")       # what the build's own flags decide
set(not_taken "")    # what this toolchain cannot do, and why

# The build's own flags, as the compiler and the linker see them.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(own_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
set(own_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${build_type}}")
# Each check builds with the build's own flags of its build type.
set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})

# A program with an array on its stack, which the stack protector guards,
# and a copy into it that FORTIFY checks: a check that builds it proves the
# library that the feature calls is there.
set(guarded_program "
#include <string.h>
int length(const char* text) { return static_cast<int>(strlen(text)); }
int main(int argc, char** argv) {
  char copy[16];
  memcpy(copy, argv[0], static_cast<size_t>(argc) < sizeof copy ? static_cast<size_t>(argc) : sizeof copy);
  copy[sizeof copy - 1] = 0;
  return length(copy);
}")

# nettell_take(VARIABLE COMPILE LINK): whether the program above builds with
# the flags COMPILE for the compiler and LINK for the linker (each a list,
# either empty), with no word from the compiler that it ignored them. A
# compiler's flag that the linker needs too is in both: the linker then
# adds the library it calls (GCC's libssp, for mingw-w64).
include(CMakeCheckCompilerFlagCommonPatterns)
check_compiler_flag_common_patterns(ignored_flag_patterns)
function(nettell_take variable compile link)
  set(CMAKE_REQUIRED_QUIET ON)
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${compile}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${link})
  check_cxx_source_compiles("${guarded_program}" ${variable} ${ignored_flag_patterns}
    FAIL_REGEX "argument unused during compilation|ignored|is not supported")
  set(${variable} ${${variable}} PARENT_SCOPE)
endfunction()

# nettell_defined(VARIABLE CONDITION): whether the preprocessor CONDITION
# holds under the build's own flags, after <string.h> (which sets the C
# library's own macros) and <stddef.h>.
function(nettell_defined variable condition)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <string.h>
#include <stddef.h>
#if !(${condition})
#error no
#endif
int main() { return 0; }" ${variable})
  set(${variable} ${${variable}} PARENT_SCOPE)
endfunction()

# nettell_harden(NAME PATTERN WHERE FLAGS...): FLAGS for the compiler, the
# linker or both (WHERE: compile, link, both), unless the build's own flags
# match PATTERN, or this toolchain does not take them.
macro(nettell_harden name pattern where)
  if("${own_compile_flags} ${own_link_flags}" MATCHES "${pattern}")
    list(APPEND theirs "${name}")
  else()
    string(MAKE_C_IDENTIFIER "NETTELL_TAKES_${name}" check)
    set(compile "")
    set(link "")
    if(NOT "${where}" STREQUAL "link")
      set(compile ${ARGN})
    endif()
    if(NOT "${where}" STREQUAL "compile")
      set(link ${ARGN})
    endif()
    nettell_take(${check} "${compile}" "${link}")
    if(${check})
      list(APPEND hardened "${name}")
      add_compile_options(${compile})
      add_link_options(${link})
    else()
      list(APPEND not_taken "${name} (the toolchain does not take it)")
    endif()
  endif()
endmacro()

set(NETTELL_STACK_PROTECTOR OFF)
if(MSVC OR NOT NETTELL_HARDENING OR NOT CMAKE_EXECUTABLE_FORMAT MATCHES "^(ELF|PE)$" AND NOT WIN32)
  if(NOT NETTELL_HARDENING)
    set(why "left to the build's own flags (NETTELL_HARDENING=OFF)")
  else()
    set(why "the toolchain's own defaults")
  endif()
  nettell_defined(NETTELL_SSP_BY_OWN_FLAGS
    "defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)")
  set(NETTELL_STACK_PROTECTOR ${NETTELL_SSP_BY_OWN_FLAGS})
  message(STATUS "Hardening: ${why}")
  return()
endif()

if(WIN32)
  # The linker's defaults since binutils 2.36, said here so that an older
  # linker gives them too: ASLR, on 64-bit Windows over the whole address
  # space, and DEP.
  nettell_harden("ASLR" "dynamicbase" link -Wl,--dynamicbase)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    nettell_harden("high-entropy ASLR" "high-entropy-va" link -Wl,--high-entropy-va)
  endif()
  nettell_harden("DEP" "nxcompat" link -Wl,--nxcompat)
else()
  # Position-independent, so that the system loads the program at a random
  # address. A static program relocates itself at start (static-pie),
  # where the C library has start files for it (musl's rcrt1.o): it asks
  # for no loader, which the checks read back from the program.
  separate_arguments(link_words NATIVE_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
  if("${own_compile_flags} ${own_link_flags}" MATCHES "(^| )-(f(no-)?(pie|PIE)|no-pie|static-pie)( |$)")
    list(APPEND theirs "PIE")
  elseif("-static" IN_LIST link_words)
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-static-pie)
    file(WRITE ${probe}.cc "int main() { return 0; }\n")
    string(REGEX REPLACE "(^| )-static( |$)" "\\1-static-pie\\2" static_pie_link "${CMAKE_EXE_LINKER_FLAGS}")
    separate_arguments(probe_flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS} -fPIE ${static_pie_link}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${probe_flags} ${probe}.cc -o ${probe}
      RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    set(headers "")
    if(NOT failed)
      execute_process(COMMAND ${CMAKE_READELF} -lh ${probe} OUTPUT_VARIABLE headers ERROR_QUIET)
    endif()
    if(headers MATCHES "Type: +DYN" AND NOT headers MATCHES "INTERP")
      set(CMAKE_EXE_LINKER_FLAGS "${static_pie_link}")
      add_compile_options(-fPIE)
      list(APPEND hardened "static-pie")
    else()
      list(APPEND not_taken "static-pie (the compiler links no static-pie program)")
    endif()
  else()
    # Every object -fPIE, not -fPIC as CMake would make the libraries: they
    # go into the programs alone.
    nettell_take(NETTELL_TAKES_PIE -fPIE -pie)
    if(NETTELL_TAKES_PIE)
      add_compile_options(-fPIE)
      add_link_options(-pie)
      list(APPEND hardened "PIE")
    else()
      list(APPEND not_taken "PIE (the toolchain does not take -fPIE -pie)")
    endif()
  endif()
  nettell_harden("RELRO" "-z,? *(no)?relro" link -Wl,-z,relro)
  nettell_harden("BIND_NOW" "-z,? *(now|lazy)" link -Wl,-z,now)
  nettell_harden("non-executable stack" "-z,? *(no)?execstack" link -Wl,-z,noexecstack)
endif()

nettell_harden("stack protector" "-f(no-)?stack-protector" both -fstack-protector-strong)
nettell_defined(NETTELL_SSP_ON
  "defined(__SSP__) || defined(__SSP_STRONG__) || defined(__SSP_ALL__) || defined(__SSP_EXPLICIT__)")
if(NETTELL_SSP_ON OR "stack protector" IN_LIST hardened)
  set(NETTELL_STACK_PROTECTOR ON)
endif()
if(NOT WIN32)
  # Windows probes every page of a large stack frame already.
  nettell_harden("stack clash protection" "-f(no-)?stack-clash-protection" compile -fstack-clash-protection)
endif()

# FORTIFY: the C library checks the size of the buffer a copy goes into,
# where the compiler knows it, so only where optimising; not under a
# sanitizer, which checks the same copies its own way. Level 3 where the
# library has it (glibc 2.34 and later with GCC 12 or clang), else 2.
nettell_defined(NETTELL_FORTIFY_BY_OWN_FLAGS "defined(_FORTIFY_SOURCE)")
nettell_defined(NETTELL_OPTIMISING "defined(__OPTIMIZE__)")
if(NETTELL_FORTIFY_BY_OWN_FLAGS)
  list(APPEND theirs "_FORTIFY_SOURCE")
elseif(NETTELL_SANITIZE OR NETTELL_FUZZ)
  list(APPEND not_taken "_FORTIFY_SOURCE (a sanitizer checks the copies)")
elseif(NOT NETTELL_OPTIMISING)
  list(APPEND not_taken "_FORTIFY_SOURCE (not optimising)")
else()
  set(CMAKE_REQUIRED_DEFINITIONS -D_FORTIFY_SOURCE=3)
  nettell_defined(NETTELL_FORTIFY_3 "defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL == 3")
  set(CMAKE_REQUIRED_DEFINITIONS -D_FORTIFY_SOURCE=2)
  nettell_defined(NETTELL_FORTIFY_2
    "(defined(__USE_FORTIFY_LEVEL) && __USE_FORTIFY_LEVEL == 2) || (defined(__MINGW_FORTIFY_LEVEL) && __MINGW_FORTIFY_LEVEL == 2)")
  unset(CMAKE_REQUIRED_DEFINITIONS)
  if(NETTELL_FORTIFY_3)
    set(level 3)
  elseif(NETTELL_FORTIFY_2)
    set(level 2)
  else()
    set(level "")
    list(APPEND not_taken "_FORTIFY_SOURCE (the C library has no fortified functions)")
  endif()
  if(level)
    # glibc has the checked copies itself; mingw-w64 has them in GCC's
    # libssp, linked in with the rest of the compiler's runtime.
    nettell_take(NETTELL_FORTIFY_LINKS -D_FORTIFY_SOURCE=${level} "")
    set(fortify_library "")
    if(NOT NETTELL_FORTIFY_LINKS)
      set(CMAKE_REQUIRED_LIBRARIES ssp)
      nettell_take(NETTELL_FORTIFY_LINKS_SSP -D_FORTIFY_SOURCE=${level} "")
      unset(CMAKE_REQUIRED_LIBRARIES)
      if(NETTELL_FORTIFY_LINKS_SSP)
        set(NETTELL_FORTIFY_LINKS ON)
        set(fortify_library ssp)
      endif()
    endif()
    if(NETTELL_FORTIFY_LINKS)
      add_compile_definitions(_FORTIFY_SOURCE=${level})
      if(fortify_library)
        link_libraries(${fortify_library})
      endif()
      list(APPEND hardened "_FORTIFY_SOURCE=${level}")
    else()
      list(APPEND not_taken "_FORTIFY_SOURCE (the checked copies do not link)")
    endif()
  endif()
endif()

# The C++ library's own checks of bounds and preconditions, where it is
# GCC's: nettell calls none of it, its tests do.
nettell_defined(NETTELL_LIBSTDCXX "defined(__has_include) && __has_include(<cstddef>)")
if(NETTELL_LIBSTDCXX)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <cstddef>
#ifndef __GLIBCXX__
#error not GCC's C++ library
#endif
int main() { return 0; }" NETTELL_LIBSTDCXX)
endif()
if(NETTELL_LIBSTDCXX)
  nettell_harden("_GLIBCXX_ASSERTIONS" "_GLIBCXX_ASSERTIONS" compile -D_GLIBCXX_ASSERTIONS)
else()
  list(APPEND not_taken "_GLIBCXX_ASSERTIONS (not GCC's C++ library)")
endif()

# Control-flow protection in hardware, on the CPUs that have it, where the
# system loader honours it (ELF).
if(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  nettell_harden("CET" "-f(no-)?cf-protection" compile -fcf-protection=full)
elseif(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  nettell_harden("branch protection" "-mbranch-protection" compile -mbranch-protection=standard)
endif()

string(REPLACE ";" ", " hardened "${hardened}")
string(REPLACE ";" ", " theirs "${theirs}")
string(REPLACE ";" ", " not_taken "${not_taken}")
set(report "${hardened}")
if(theirs)
  string(APPEND report "; as the build's own flags say: ${theirs}")
endif()
if(not_taken)
  string(APPEND report "; not: ${not_taken}")
endif()
message(STATUS "Hardening: ${report}")
