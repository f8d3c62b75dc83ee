# SPDX-License-Identifier: MIT
# Hardening as the distributions build programs (Debian's hardening=+all,
# the OpenSSF guide): each feature of the table below that CMake's checks
# find this toolchain takes, but one the build's own flags name, on or off:
# a packager's choice stands (-DNETTELL_HARDENING=OFF leaves all to them).
# The tests read back what is in force. Sets NETTELL_STACK_PROTECTOR; writes
# what it added to hardening.txt.
include(CheckCXXSourceCompiles)
include(CMakeCheckCompilerFlagCommonPatterns)
option(NETTELL_HARDENING "Harden the programs, where the build's own flags leave it open" ON)

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(own_compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
# Their words (-Wl,-z,now: -z, now), less paths: no folder is a choice.
string(TOLOWER "${own_compile} ${CMAKE_EXE_LINKER_FLAGS}" own_words)
string(REGEX REPLACE "[ ,=]+" ";" own_words "${own_words}")
list(FILTER own_words EXCLUDE REGEX "/")
set(own_words ";${own_words};")
string(REGEX MATCH "(^| )-static( |$)" static_link "${CMAKE_EXE_LINKER_FLAGS}")

# The macros the compiler defines under the build's own flags and those
# given, the C and C++ libraries' headers read.
set(macro_probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-macros.cc)
file(WRITE ${macro_probe}
  "#include <string.h>\n#if __has_include(<cstddef>)\n#include <cstddef>\n#endif\n")
function(nettell_macros variable)
  separate_arguments(flags NATIVE_COMMAND "${own_compile}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${ARGN} -dM -E ${macro_probe}
    OUTPUT_VARIABLE macros ERROR_QUIET)
  set(${variable} "${macros}" PARENT_SCOPE)
endfunction()
set(macros "")
if(NOT MSVC)
  nettell_macros(macros)
endif()
set(NETTELL_STACK_PROTECTOR OFF)
if(macros MATCHES "#define __SSP(_STRONG|_ALL|_EXPLICIT)?__ ")
  set(NETTELL_STACK_PROTECTOR ON)
endif()
if(MSVC OR NOT NETTELL_HARDENING OR NOT (CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" OR WIN32))
  if(NETTELL_HARDENING)
    message(STATUS "Hardening: the toolchain's own defaults")
  else()
    message(STATUS "Hardening: left to the build's own flags (NETTELL_HARDENING=OFF)")
  endif()
  return()
endif()

# Each feature: name | its words (a word ending in one, -fno-pie, or with it
# before a "-" decides) | compile flags | link flags.
if(WIN32)
  # binutils 2.36's defaults, said for an older one; no stack clash on Windows.
  set(table "ASLR|dynamicbase||-Wl,--dynamicbase" "DEP|nxcompat||-Wl,--nxcompat")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND table "high-entropy ASLR|high-entropy-va||-Wl,--high-entropy-va")
  endif()
else()
  set(table "RELRO|relro||-Wl,-z,relro" "BIND_NOW|now lazy||-Wl,-z,now"
    "non-executable stack|execstack||-Wl,-z,noexecstack"
    "stack clash protection|stack-clash|-fstack-clash-protection|")
  if(NOT static_link)
    list(APPEND table "PIE|pie|-fPIE|-pie")
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    list(APPEND table "CET|cf-protection|-fcf-protection=full|")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND table "branch protection|branch-protection|-mbranch-protection=standard|")
  endif()
endif()
list(APPEND table
  "stack protector|stack-protector|-fstack-protector-strong|-fstack-protector-strong")
# FORTIFY, where optimising, not under a sanitizer (which checks the same
# copies), at the highest level the C library's headers take.
if(macros MATCHES "#define _FORTIFY_SOURCE ")
  list(APPEND theirs "_FORTIFY_SOURCE")  # the compiler's own default, as on Ubuntu
elseif(NETTELL_SANITIZE OR NETTELL_FUZZ)
  list(APPEND not_taken "_FORTIFY_SOURCE (a sanitizer checks the copies)")
elseif(NOT macros MATCHES "#define __OPTIMIZE__ ")
  list(APPEND not_taken "_FORTIFY_SOURCE (not optimising)")
else()
  nettell_macros(fortified -D_FORTIFY_SOURCE=3)
  if(fortified MATCHES "#define __(USE|MINGW)_FORTIFY_LEVEL ([1-3])")
    set(level ${CMAKE_MATCH_2})
    list(APPEND table "_FORTIFY_SOURCE=${level}|_fortify_source|-D_FORTIFY_SOURCE=${level}|")
  else()
    list(APPEND not_taken "_FORTIFY_SOURCE (the C library has no fortified functions)")
  endif()
endif()
# The C++ library's checks of bounds and preconditions, where it is GCC's.
if(macros MATCHES "#define __GLIBCXX__ ")
  list(APPEND table "_GLIBCXX_ASSERTIONS|_glibcxx_assertions|-D_GLIBCXX_ASSERTIONS|")
endif()

# nettell_probe(VARIABLE OPTION FLAGS): readelf OPTION of a program linked so.
function(nettell_probe variable option flags)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-probe)
  file(WRITE ${probe}.cc "int main() { return 0; }\n")
  separate_arguments(flags NATIVE_COMMAND "${flags}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${probe}.cc -o ${probe}
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  set(said "")
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_READELF} ${option} ${probe} OUTPUT_VARIABLE said ERROR_QUIET)
  endif()
  set(${variable} "${said}" PARENT_SCOPE)
endfunction()

# A static program relocates itself (static-pie) where the C library has
# start files for it (musl's rcrt1.o): a probe then asks for no loader.
if(static_link AND own_words MATCHES ";[^;]*pie(-[^;]*)?;")
  list(APPEND theirs "PIE")
elseif(static_link)
  string(REGEX REPLACE "(^| )-static( |$)" "\\1-static-pie\\2" static_pie
    "${CMAKE_EXE_LINKER_FLAGS}")
  nettell_probe(headers -lh "${CMAKE_CXX_FLAGS} -fPIE ${static_pie}")
  if(headers MATCHES "Type: +DYN" AND NOT headers MATCHES "INTERP")
    set(CMAKE_EXE_LINKER_FLAGS "${static_pie}")
    add_compile_options(-fPIE)
    list(APPEND hardened "static-pie")
  else()
    list(APPEND not_taken "static-pie (the compiler links no static-pie program)")
  endif()
endif()

# nettell_takes(VARIABLE COMPILE LINK): whether a program with a copy into
# an array on its stack builds with those flags, none ignored.
check_compiler_flag_common_patterns(ignored_flags)
function(nettell_takes variable compile link)
  set(CMAKE_REQUIRED_QUIET ON)
  list(JOIN compile " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${link})
  unset(NETTELL_TAKES CACHE)
  check_cxx_source_compiles("#include <string.h>
int main(int argc, char** argv) {
  char copy[16];
  memcpy(copy, argv[0], static_cast<size_t>(argc) < sizeof copy ? static_cast<size_t>(argc) : 15);
  copy[15] = 0;
  return static_cast<int>(strlen(copy));
}" NETTELL_TAKES ${ignored_flags}
    FAIL_REGEX "argument unused during compilation|ignored|not supported")
  set(${variable} ${NETTELL_TAKES} PARENT_SCOPE)
endfunction()

# What the build's own flags leave open, tried at once, else one by one.
set(open "")
set(all_compile "")
set(all_link "")
foreach(row IN LISTS table)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 words)
  string(REPLACE " " "|" words "${words}")
  if(own_words MATCHES ";[^;]*(${words})(-[^;]*)?;")
    list(APPEND theirs "${name}")
  endif()
  if(NOT "${name}" IN_LIST theirs)
    list(GET row 2 compile_${name})
    list(GET row 3 link_${name})
    list(APPEND open "${name}")
    list(APPEND all_compile ${compile_${name}})
    list(APPEND all_link ${link_${name}})
  endif()
endforeach()
nettell_takes(all "${all_compile}" "${all_link}")
foreach(name IN LISTS open)
  set(takes ${all})
  if(NOT takes)
    nettell_takes(takes "${compile_${name}}" "${link_${name}}")
  endif()
  if(takes)
    list(APPEND hardened "${name}")
    add_compile_options(${compile_${name}})
    add_link_options(${link_${name}})
  else()
    list(APPEND not_taken "${name} (the toolchain does not take it)")
  endif()
endforeach()
if("stack protector" IN_LIST hardened)
  set(NETTELL_STACK_PROTECTOR ON)
endif()

# CET and branch protection work only where the program carries their
# property, which the linker gives where every object has it, the C
# library's start files too (Debian 12's do not): else compiled in only.
set(compiled_only "")
set(properties "CET" "branch protection")
set(notes_wanted "x86 feature: IBT, SHSTK" "AArch64 feature: BTI, PAC")
foreach(name wanted IN ZIP_LISTS properties notes_wanted)
  if(name IN_LIST hardened)
    nettell_probe(notes -n "${CMAKE_CXX_FLAGS} ${compile_${name}} ${CMAKE_EXE_LINKER_FLAGS}")
    if(NOT notes MATCHES "${wanted}")
      list(REMOVE_ITEM hardened "${name}")
      list(APPEND compiled_only "${name}")
    endif()
  endif()
endforeach()

file(WRITE ${CMAKE_BINARY_DIR}/hardening.txt
  "hardened: ${hardened}\ncompiled only: ${compiled_only}\n")
list(JOIN hardened ", " report)
foreach(part theirs compiled_only not_taken)
  list(JOIN ${part} ", " ${part})
endforeach()
if(theirs)
  string(APPEND report "; as the build's own flags say: ${theirs}")
endif()
if(compiled_only)
  string(APPEND report "; compiled in, not in force (the start files lack it): ${compiled_only}")
endif()
if(not_taken)
  string(APPEND report "; not: ${not_taken}")
endif()
message(STATUS "Hardening: ${report}")
