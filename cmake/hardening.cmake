# SPDX-License-Identifier: MIT
# Hardening as the distributions build programs (Debian's hardening=+all,
# the OpenSSF guide): each feature of the table below that CMake's checks
# find this toolchain takes, but one that an option of the build's own
# flags turns on or off: a packager's choice stands (-DNETTELL_HARDENING=OFF
# leaves all to them). The tests read back what is in force. Sets
# NETTELL_STACK_PROTECTOR; writes what it found to hardening.txt, a line
# each: "hardened:" what it added, "theirs:" and "theirs off:" what the
# build's own options turn on and off, "compiled only:" what is compiled in
# but not in force, "not taken:" what the toolchain does not take.
include(CheckCXXSourceCompiles)
include(CMakeCheckCompilerFlagCommonPatterns)
option(NETTELL_HARDENING "Harden the programs, where the build's own flags leave it open" ON)

string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(own_compile "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")

# The build's own flags as the options the compiler and the linker take,
# each whole: -Wl,-z,now, -Wl,-znow, -z now and -Xlinker -z -Xlinker now
# are all the linker's "-z now"; -D NAME is -DNAME. A packager's choice is
# such an option, matched whole against the options that decide a feature
# (the table below), never a part of one: a define of another name
# (-DSNOW=1 holds "now", -DHAVE_PIE "pie"), a warning (-Wno-unknown-pragmas)
# or a folder (-I/home/snow-pie/relro) decides nothing.
separate_arguments(arguments UNIX_COMMAND "${own_compile} ${CMAKE_EXE_LINKER_FLAGS}")
set(own_options "")
set(linker "")
set(pending "")
foreach(argument IN LISTS arguments)
  if(pending STREQUAL "-Xlinker")
    list(APPEND linker "${argument}")
  elseif(pending STREQUAL "-z")
    list(APPEND linker -z "${argument}")
  elseif(pending)
    list(APPEND own_options "${pending}${argument}")
  elseif(argument MATCHES "^(-Xlinker|-z|-D|-U)$")
    set(pending "${argument}")
    continue()
  elseif(argument MATCHES "^-Wl,(.*)$")
    string(REPLACE "," ";" passed "${CMAKE_MATCH_1}")
    list(APPEND linker ${passed})
  elseif(argument MATCHES "^-z(.+)$")
    list(APPEND linker -z "${CMAKE_MATCH_1}")
  else()
    list(APPEND own_options "${argument}")
  endif()
  set(pending "")
endforeach()
# The linker's options: -z and its keyword are one option.
set(pending "")
foreach(argument IN LISTS linker)
  if(pending)
    list(APPEND own_options "-z ${argument}")
    set(pending "")
  elseif(argument STREQUAL "-z")
    set(pending ON)
  elseif(argument MATCHES "^-z(.+)$")
    list(APPEND own_options "-z ${CMAKE_MATCH_1}")
  else()
    list(APPEND own_options "${argument}")
  endif()
endforeach()
string(REGEX MATCH "(^| )-static( |$)" static_link "${CMAKE_EXE_LINKER_FLAGS}")

# own_choice(VARIABLE DECIDED_BY): of the build's own options matched whole
# by the regular expression DECIDED_BY, the last one (it decides, as it does
# for the compiler); "" where none is.
function(own_choice variable decided_by)
  set(last "")
  foreach(option IN LISTS own_options)
    if(option MATCHES "^(${decided_by})$")
      set(last "${option}")
    endif()
  endforeach()
  set(${variable} "${last}" PARENT_SCOPE)
endfunction()
# The options that turn a feature off, the others turning it on.
set(turned_off "-fno-.*|-no-pie|-z (lazy|norelro|execstack)|-U.*|--?disable-.*|-D_FORTIFY_SOURCE=0\
|-fstack-protector-explicit|-mbranch-protection=none|-fcf-protection=none")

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
# Where nothing is added, hardening.txt is not written: the tests then
# expect the toolchain's own (every feature its format shows), or nothing
# where NETTELL_HARDENING=OFF.
file(REMOVE ${CMAKE_BINARY_DIR}/hardening.txt)
if(MSVC OR NOT NETTELL_HARDENING OR NOT (CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" OR WIN32))
  if(NETTELL_HARDENING)
    message(STATUS "Hardening: the toolchain's own defaults")
  else()
    message(STATUS "Hardening: left to the build's own flags (NETTELL_HARDENING=OFF)")
  endif()
  return()
endif()

# nettell_feature(NAME DECIDED_BY COMPILE LINK): a feature of the table: the
# options that decide it, on or off (a regular expression that matches
# each whole), and the compile and link flags that give it.
set(features "")
set(hardened "")
set(theirs "")
set(theirs_off "")
set(not_taken "")
macro(nettell_feature name decided_by compile link)
  list(APPEND features "${name}")
  set("decided_by_${name}" "${decided_by}")
  set("compile_${name}" "${compile}")
  set("link_${name}" "${link}")
endmacro()
if(WIN32)
  # binutils 2.36's defaults, said for an older one; no stack clash on Windows.
  nettell_feature("ASLR" "--?(disable-)?dynamicbase" "" -Wl,--dynamicbase)
  nettell_feature("DEP" "--?(disable-)?nxcompat" "" -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    nettell_feature("high-entropy ASLR" "--?(disable-)?high-entropy-va" "" -Wl,--high-entropy-va)
  endif()
else()
  nettell_feature("RELRO" "-z (no)?relro" "" -Wl,-z,relro)
  nettell_feature("BIND_NOW" "-z (now|lazy)" "" -Wl,-z,now)
  nettell_feature("non-executable stack" "-z (no)?execstack" "" -Wl,-z,noexecstack)
  nettell_feature("stack clash protection" "-f(no-)?stack-clash-protection"
    -fstack-clash-protection "")
  if(NOT static_link)
    nettell_feature("PIE" "-f(no-)?(pie|PIE)|-(no-)?pie|-static-pie" -fPIE -pie)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    nettell_feature("CET" "-f(no-)?cf-protection(=.*)?" -fcf-protection=full "")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    nettell_feature("branch protection" "-mbranch-protection=.*" -mbranch-protection=standard "")
  endif()
endif()
nettell_feature("stack protector" "-f(no-)?stack-protector(-strong|-all|-explicit)?"
  -fstack-protector-strong -fstack-protector-strong)
# FORTIFY, where optimising, not under a sanitizer (which checks the same
# copies), at the highest level the C library's headers take.
set(fortify_options "-[DU]_FORTIFY_SOURCE(=.*)?")
own_choice(fortify_choice "${fortify_options}")
if(fortify_choice)
  nettell_feature("_FORTIFY_SOURCE" "${fortify_options}" "" "")  # the build's own, as it says
elseif(macros MATCHES "#define _FORTIFY_SOURCE ")
  list(APPEND theirs "_FORTIFY_SOURCE")  # the compiler's own default, as on Ubuntu
elseif(NETTELL_SANITIZE OR NETTELL_FUZZ)
  list(APPEND not_taken "_FORTIFY_SOURCE (a sanitizer checks the copies)")
elseif(NOT macros MATCHES "#define __OPTIMIZE__ ")
  list(APPEND not_taken "_FORTIFY_SOURCE (not optimising)")
else()
  nettell_macros(fortified -D_FORTIFY_SOURCE=3)
  if(fortified MATCHES "#define __(USE|MINGW)_FORTIFY_LEVEL ([1-3])")
    set(level ${CMAKE_MATCH_2})
    nettell_feature("_FORTIFY_SOURCE=${level}" "${fortify_options}" -D_FORTIFY_SOURCE=${level} "")
  else()
    list(APPEND not_taken "_FORTIFY_SOURCE (the C library has no fortified functions)")
  endif()
endif()
# The C++ library's checks of bounds and preconditions, where it is GCC's.
if(macros MATCHES "#define __GLIBCXX__ ")
  nettell_feature("_GLIBCXX_ASSERTIONS" "-[DU]_GLIBCXX_ASSERTIONS(=.*)?" -D_GLIBCXX_ASSERTIONS "")
endif()

# nettell_probe(VARIABLE OPTION COMPILE LINK): readelf OPTION of a program
# compiled with the flags COMPILE, then linked apart with LINK, as the build
# compiles and links: a flag the driver ignores in one step or the other
# shows in what it makes, not only in what it says.
function(nettell_probe variable option compile link)
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-probe)
  file(WRITE ${probe}.cc "int main() { return 0; }\n")
  separate_arguments(compile NATIVE_COMMAND "${compile}")
  separate_arguments(link NATIVE_COMMAND "${link}")
  file(REMOVE ${probe} ${probe}.o)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${compile} -c ${probe}.cc -o ${probe}.o
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${compile} ${link} ${probe}.o -o ${probe}
      RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  endif()
  set(said "")
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_READELF} ${option} ${probe} OUTPUT_VARIABLE said ERROR_QUIET)
  endif()
  set(${variable} "${said}" PARENT_SCOPE)
endfunction()

# A static program relocates itself (static-pie) where the C library has
# start files for it (musl's rcrt1.o): a probe so linked then asks for no
# loader and is of a library's type. GCC links one with -static-pie; a
# driver that ignores that (zig's) with -static and -pie. Of a packager's
# options, those of the link decide, and -fno-pie, whose code no static-pie
# link takes: -fPIE alone compiles code that a plain -static link still
# puts at a fixed address.
own_choice(pie_choice "-fno-(pie|PIE)|-(no-)?pie|-static-pie")
if(static_link AND pie_choice MATCHES "^(${turned_off})$")
  list(APPEND theirs_off "PIE")
elseif(static_link AND pie_choice)
  list(APPEND theirs "PIE")
elseif(static_link)
  foreach(static_pie "-static-pie" "-static -pie")
    string(REGEX REPLACE "(^| )-static( |$)" "\\1${static_pie}\\2" link
      "${CMAKE_EXE_LINKER_FLAGS}")
    nettell_probe(headers -lh "${CMAKE_CXX_FLAGS} -fPIE" "${link}")
    if(headers MATCHES "Type: +DYN" AND NOT headers MATCHES "INTERP")
      set(CMAKE_EXE_LINKER_FLAGS "${link}")
      add_compile_options(-fPIE)
      add_link_options(-fPIE)
      list(APPEND hardened "static-pie")
      break()
    endif()
  endforeach()
  if(NOT "static-pie" IN_LIST hardened)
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

# What the build's own options leave open, tried at once, else one by one;
# what they decide, on or off, stands.
set(open "")
set(all_compile "")
set(all_link "")
foreach(name IN LISTS features)
  own_choice(choice "${decided_by_${name}}")
  if(choice MATCHES "^(${turned_off})$")
    list(APPEND theirs_off "${name}")
  elseif(choice)
    list(APPEND theirs "${name}")
  else()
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
    nettell_probe(notes -n "${CMAKE_CXX_FLAGS} ${compile_${name}}" "${CMAKE_EXE_LINKER_FLAGS}")
    if(NOT notes MATCHES "${wanted}")
      list(REMOVE_ITEM hardened "${name}")
      list(APPEND compiled_only "${name}")
    endif()
  endif()
endforeach()

# What was found, a line each (names alone, apart by ";"), then said.
string(REGEX REPLACE " \\([^)]*\\)" "" not_taken_names "${not_taken}")
file(WRITE ${CMAKE_BINARY_DIR}/hardening.txt "hardened: ${hardened}\ntheirs: ${theirs}\n\
theirs off: ${theirs_off}\ncompiled only: ${compiled_only}\nnot taken: ${not_taken_names}\n")
list(JOIN hardened ", " report)
foreach(part theirs theirs_off compiled_only not_taken)
  list(JOIN ${part} ", " ${part})
endforeach()
if(theirs)
  string(APPEND report "; as the build's own flags say: ${theirs}")
endif()
if(theirs_off)
  string(APPEND report "; off, as the build's own flags say: ${theirs_off}")
endif()
if(compiled_only)
  string(APPEND report "; compiled in, not in force (the start files lack it): ${compiled_only}")
endif()
if(not_taken)
  string(APPEND report "; not: ${not_taken}")
endif()
message(STATUS "Hardening: ${report}")
