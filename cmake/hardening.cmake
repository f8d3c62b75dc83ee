# SPDX-License-Identifier: MIT
# Hardening as the distributions build their programs (Debian's
# hardening=+all, Ubuntu's and Fedora's defaults, the OpenSSF compiler
# hardening guide): each feature only where this compiler and linker take
# it, found by building a small program with it under the build's own
# flags, and only where those flags (a packager's CXXFLAGS and LDFLAGS, or
# the compiler's own defaults) do not already decide it, on or off: a
# packager's choice stands, and nothing is defined twice.
# -DNETTELL_HARDENING=OFF leaves it all to them.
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
include(CMakeCheckCompilerFlagCommonPatterns)

option(NETTELL_HARDENING "Harden the programs as the distributions do, where the build's own flags leave it open" ON)

set(hardened "")     # what nettell adds
set(theirs "")       # what the build's own flags decide
set(not_taken "")    # what this toolchain cannot do, and why

# The build's own flags, as the compiler and the linker see them; each
# check builds with them, for this build type.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
set(own_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
set(own_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${build_type}}")
set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})

# nettell_macros(VARIABLE FLAGS...): the macros that the compiler defines
# under the build's own flags and FLAGS, once the C library's <string.h>
# and, where there is one, the C++ library's <cstddef> are read: whether it
# optimises, protects the stack, fortifies, and whose libraries these are.
set(macro_probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-macros.cc)
file(WRITE ${macro_probe} "#include <string.h>
#if defined(__has_include)
#if __has_include(<cstddef>)
#include <cstddef>
#endif
#endif
")
function(nettell_macros variable)
  separate_arguments(flags NATIVE_COMMAND "${own_compile_flags}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${ARGN} -dM -E ${macro_probe}
    OUTPUT_VARIABLE macros ERROR_QUIET)
  set(${variable} "${macros}" PARENT_SCOPE)
endfunction()

# A program with an array on its stack, which the stack protector guards,
# and a copy into it that FORTIFY checks: a check that builds it proves the
# library that each feature calls is there.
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
check_compiler_flag_common_patterns(ignored_flag_patterns)
function(nettell_take variable compile link)
  set(CMAKE_REQUIRED_QUIET ON)
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${compile}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${link})
  check_cxx_source_compiles("${guarded_program}" ${variable} ${ignored_flag_patterns}
    FAIL_REGEX "argument unused during compilation|ignored|is not supported")
  set(${variable} ${${variable}} PARENT_SCOPE)
endfunction()

set(ssp_macro "#define __SSP(_STRONG|_ALL|_EXPLICIT)?__ ")
set(NETTELL_STACK_PROTECTOR OFF)
if(MSVC OR NOT NETTELL_HARDENING OR (NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND NOT WIN32))
  if(NOT MSVC)
    nettell_macros(own)
    if(own MATCHES "${ssp_macro}")
      set(NETTELL_STACK_PROTECTOR ON)
    endif()
  endif()
  if(NOT NETTELL_HARDENING)
    message(STATUS "Hardening: left to the build's own flags (NETTELL_HARDENING=OFF)")
  else()
    message(STATUS "Hardening: the toolchain's own defaults")
  endif()
  return()
endif()

# The features, each: its name, the pattern by which the build's own flags
# decide it, and the flags for the compiler and the linker ("-" for none).
set(features "")
macro(nettell_feature name pattern compile link)
  list(APPEND features "${name}")
  set(feature_pattern_${name} "${pattern}")
  set(feature_compile_${name} "")
  set(feature_link_${name} "")
  if(NOT "${compile}" STREQUAL "-")
    set(feature_compile_${name} ${compile})
  endif()
  if(NOT "${link}" STREQUAL "-")
    set(feature_link_${name} ${link})
  endif()
endmacro()

nettell_macros(own)
if(WIN32)
  # The linker's defaults since binutils 2.36, said here so that an older
  # linker gives them too: ASLR, on 64-bit Windows over the whole address
  # space, and DEP.
  nettell_feature("ASLR" "dynamicbase" - -Wl,--dynamicbase)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    nettell_feature("high-entropy ASLR" "high-entropy-va" - -Wl,--high-entropy-va)
  endif()
  nettell_feature("DEP" "nxcompat" - -Wl,--nxcompat)
else()
  # Position-independent, so that the system loads the program at a random
  # address; every object -fPIE, where CMake would make the libraries -fPIC:
  # they go into the programs alone. A static program relocates itself at
  # start (static-pie), where the C library has start files for it (musl's
  # rcrt1.o): it then asks for no loader, which is read back from a probe.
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
    nettell_feature("PIE" "-" -fPIE -pie)
  endif()
  nettell_feature("RELRO" "-z,? *(no)?relro" - -Wl,-z,relro)
  nettell_feature("BIND_NOW" "-z,? *(now|lazy)" - -Wl,-z,now)
  nettell_feature("non-executable stack" "-z,? *(no)?execstack" - -Wl,-z,noexecstack)
endif()
nettell_feature("stack protector" "-f(no-)?stack-protector" -fstack-protector-strong -fstack-protector-strong)
if(NOT WIN32)
  # Windows probes every page of a large stack frame already.
  nettell_feature("stack clash protection" "-f(no-)?stack-clash-protection" -fstack-clash-protection -)
endif()

# FORTIFY: the C library checks the size of the buffer a copy goes into,
# where the compiler knows it, so only where optimising; not under a
# sanitizer, which checks the same copies its own way. At the highest level
# the C library's headers take, as they say (glibc's 3 with GCC 12 or clang,
# mingw-w64's 2).
if(own MATCHES "#define _FORTIFY_SOURCE ")
  list(APPEND theirs "_FORTIFY_SOURCE")
elseif(NETTELL_SANITIZE OR NETTELL_FUZZ)
  list(APPEND not_taken "_FORTIFY_SOURCE (a sanitizer checks the copies)")
elseif(NOT own MATCHES "#define __OPTIMIZE__ ")
  list(APPEND not_taken "_FORTIFY_SOURCE (not optimising)")
else()
  nettell_macros(fortified -D_FORTIFY_SOURCE=3)
  if(fortified MATCHES "#define __(USE|MINGW)_FORTIFY_LEVEL ([1-3])")
    nettell_feature("_FORTIFY_SOURCE=${CMAKE_MATCH_2}" "-" -D_FORTIFY_SOURCE=${CMAKE_MATCH_2} -)
  else()
    list(APPEND not_taken "_FORTIFY_SOURCE (the C library has no fortified functions)")
  endif()
endif()

# The C++ library's own checks of bounds and preconditions, where it is
# GCC's: nettell calls none of it, its tests do.
if(own MATCHES "#define __GLIBCXX__ ")
  nettell_feature("_GLIBCXX_ASSERTIONS" "_GLIBCXX_ASSERTIONS" -D_GLIBCXX_ASSERTIONS -)
else()
  list(APPEND not_taken "_GLIBCXX_ASSERTIONS (not GCC's C++ library)")
endif()

# Control-flow protection in hardware, on the CPUs that have it, where the
# system loader honours it (ELF).
if(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  nettell_feature("CET" "-f(no-)?cf-protection" -fcf-protection=full -)
elseif(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  nettell_feature("branch protection" "-mbranch-protection" -mbranch-protection=standard -)
endif()

# Those that the build's own flags leave open, all tried at once; where the
# toolchain refuses them together, each on its own. mingw-w64's FORTIFY
# calls GCC's libssp, which the stack protector's flag links in; without
# it, the feature links libssp itself.
set(open "")
set(all_compile "")
set(all_link "")
foreach(name IN LISTS features)
  if(NOT "${feature_pattern_${name}}" STREQUAL "-"
     AND "${own_compile_flags} ${own_link_flags}" MATCHES "${feature_pattern_${name}}")
    list(APPEND theirs "${name}")
  else()
    list(APPEND open "${name}")
    list(APPEND all_compile ${feature_compile_${name}})
    list(APPEND all_link ${feature_link_${name}})
  endif()
endforeach()
# Each answer is kept under a name of its flags and the build's own, so that
# the configure step asks again when they change.
string(MD5 key "${all_compile};${all_link};${own_compile_flags};${own_link_flags}")
string(SUBSTRING ${key} 0 12 key)
nettell_take(NETTELL_TAKES_ALL_${key} "${all_compile}" "${all_link}")
foreach(name IN LISTS open)
  set(take ${NETTELL_TAKES_ALL_${key}})
  if(NOT take)
    string(MAKE_C_IDENTIFIER "NETTELL_TAKES_${name}_${key}" check)
    nettell_take(${check} "${feature_compile_${name}}" "${feature_link_${name}}")
    set(take ${${check}})
    if(NOT take AND name MATCHES "^_FORTIFY_SOURCE")
      set(CMAKE_REQUIRED_LIBRARIES ssp)
      nettell_take(${check}_SSP "${feature_compile_${name}}" "")
      unset(CMAKE_REQUIRED_LIBRARIES)
      if(${check}_SSP)
        set(take ON)
        link_libraries(ssp)
      endif()
    endif()
  endif()
  if(take)
    list(APPEND hardened "${name}")
    add_compile_options(${feature_compile_${name}})
    add_link_options(${feature_link_${name}})
  else()
    list(APPEND not_taken "${name} (the toolchain does not take it)")
  endif()
endforeach()
if(own MATCHES "${ssp_macro}" OR "stack protector" IN_LIST hardened)
  set(NETTELL_STACK_PROTECTOR ON)
endif()

# CET and branch protection work only where the program carries their
# property (an ELF note), which the linker gives it only where every object
# linked in carries it, the C library's start files too: Debian 12's do
# not. A probe linked with the build's flags tells; where it lacks the
# property, the feature is compiled in but not in force, and said so.
set(compiled_only "")
set(property_features "CET" "branch protection")
set(property_notes "x86 feature: IBT, SHSTK" "AArch64 feature: BTI, PAC")
foreach(name wanted IN ZIP_LISTS property_features property_notes)
  if(NOT name IN_LIST hardened)
    continue()
  endif()
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/nettell-property)
  file(WRITE ${probe}.cc "int main() { return 0; }\n")
  separate_arguments(probe_flags NATIVE_COMMAND
    "${CMAKE_CXX_FLAGS} ${feature_compile_${name}} ${CMAKE_EXE_LINKER_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${probe_flags} ${probe}.cc -o ${probe}
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  set(notes "")
  if(NOT failed AND CMAKE_READELF)
    execute_process(COMMAND ${CMAKE_READELF} -n ${probe} OUTPUT_VARIABLE notes ERROR_QUIET)
  endif()
  if(NOT notes MATCHES "${wanted}")
    list(REMOVE_ITEM hardened "${name}")
    list(APPEND compiled_only "${name}")
  endif()
endforeach()

# What the build claims, for the tests that read each claim back from the
# program or from the compile commands that CMake records.
file(WRITE ${CMAKE_BINARY_DIR}/hardening.txt "hardened: ${hardened}\ncompiled only: ${compiled_only}\n")
string(REPLACE ";" ", " hardened "${hardened}")
string(REPLACE ";" ", " theirs "${theirs}")
string(REPLACE ";" ", " not_taken "${not_taken}")
string(REPLACE ";" ", " compiled_only "${compiled_only}")
set(report "${hardened}")
if(theirs)
  string(APPEND report "; as the build's own flags say: ${theirs}")
endif()
if(compiled_only)
  string(APPEND report "; compiled in, not in force (the C library's start files lack its property, "
    "so the program does not carry it): ${compiled_only}")
endif()
if(not_taken)
  string(APPEND report "; not: ${not_taken}")
endif()
message(STATUS "Hardening: ${report}")
