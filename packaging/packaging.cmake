# SPDX-License-Identifier: MIT
# What is installed, and the packages cpack makes of it: for Windows a ZIP;
# for a static build the static archive; for macOS and the BSDs the usual
# tree in a .tar.gz named for the system and CPU; for Linux on glibc a .deb,
# an RPM or both (NETTELL_SHIPS). Their names, and the RPM's release, are
# packaging/packages.txt's, which lists what a release holds of each kind.
# Each text is made at configure time.
set(CPACK_PACKAGE_NAME nettell)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/packages.txt)
file(STRINGS packaging/packages.txt kinds REGEX "^(deb|rpm|static|zip|rpm-release) ")
foreach(kind IN LISTS kinds)
  string(REGEX MATCH "^([a-z-]+) +([^ ]+)" kind "${kind}")
  set(NETTELL_FILE_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
set(NETTELL_RPM_RELEASE ${NETTELL_FILE_rpm-release})
# nettell_file_name(VARIABLE KIND ARCH): the file's name of a package of
# that kind, for the CPU whose name in its file is ARCH.
function(nettell_file_name variable kind arch)
  string(REPLACE VERSION ${PROJECT_VERSION} name "${NETTELL_FILE_${kind}}")
  string(REPLACE RELEASE ${NETTELL_RPM_RELEASE} name "${name}")
  string(REPLACE ARCH "${arch}" name "${name}")
  string(REPLACE CPU "${arch}" name "${name}")
  set(${variable} "${name}" PARENT_SCOPE)
endfunction()
# Debian's format requires a maintainer: an address in the reserved
# .invalid domain says there is none.
set(NETTELL_MAINTAINER "nettell maintainers <nobody@nettell.invalid>" CACHE STRING
  "The packages' maintainer, as Debian's Maintainer field names one")
set(CPACK_PACKAGE_CONTACT "${NETTELL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/nettell.1)
# The manual names the version in its header and footer (.Os, and groff's
# volume string), as the project gives it: written into it here alone.
file(READ man/nettell.1 NETTELL_MANUAL)
string(REGEX REPLACE "(\n\\.Os|\n\\.ds doc-volume-operating-system) nettell\n"
  "\\1 nettell ${PROJECT_VERSION}\n" NETTELL_MANUAL "${NETTELL_MANUAL}")

if(WIN32)
  # Texts with CR LF line ends: a README of their own, the licence, and the
  # manual as plain text, without its Unix-only parts (the page's "windows"
  # register set), its header line, or the overstrikes of bold.
  install(TARGETS nettell RUNTIME DESTINATION .)
  configure_file(packaging/README-windows.txt windows/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE windows/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  set(texts windows/README.txt windows/LICENSE.txt)
  find_program(NETTELL_MANDOC mandoc)
  if(NETTELL_MANDOC)
    string(REGEX REPLACE "(\n\\.Os|\n\\.ds doc-volume-operating-system) nettell ([^\n]*)"
      "\\1 nettell \\2 for Windows" page ".nr windows 1\n${NETTELL_MANUAL}")
    file(WRITE ${PROJECT_BINARY_DIR}/windows/nettell.1 "${page}")
    execute_process(COMMAND ${NETTELL_MANDOC} -Tascii windows/nettell.1 COMMAND col -bx
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR} OUTPUT_VARIABLE page COMMAND_ERROR_IS_FATAL ANY)
    string(FIND "${page}" "\n\n" header_end)  # the header line, and the blank line after it
    math(EXPR header_end "${header_end} + 2")
    string(SUBSTRING "${page}" ${header_end} -1 page)
    string(REGEX REPLACE " *NETTELL\\(1\\)\n$" "\n" page "${page}")
    string(REPLACE "\n" "\r\n" page "${page}")
    file(WRITE ${PROJECT_BINARY_DIR}/windows/nettell.txt "${page}")
    list(APPEND texts windows/nettell.txt)
  else()
    message(STATUS "The ZIP leaves out the manual as text, which mandoc makes")
  endif()
  list(TRANSFORM texts PREPEND ${PROJECT_BINARY_DIR}/)
  install(FILES ${texts} DESTINATION .)
  # One top folder, named for the version and the CPU as Windows names it.
  string(REGEX REPLACE "^i[3-6]86$" "x86" cpu ${CMAKE_SYSTEM_PROCESSOR})
  string(REGEX REPLACE "^(aarch64|ARM64)$" "arm64" cpu ${cpu})
  string(REGEX REPLACE "^AMD64$" "x86_64" cpu ${cpu})
  nettell_file_name(zip zip ${cpu})
  string(REGEX REPLACE "\\.zip$" "" CPACK_PACKAGE_FILE_NAME ${zip})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS nettell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES completion/nettell.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME nettell)
  # gzip -n records no name or time: the same bytes from build to build.
  file(WRITE ${PROJECT_BINARY_DIR}/nettell.1 "${NETTELL_MANUAL}")
  execute_process(COMMAND gzip -9nc nettell.1 WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/nettell.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/nettell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(NETTELL_LIBC STREQUAL "musl" OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
    set(CPACK_GENERATOR TGZ)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/files-only.cmake)
    if(NETTELL_LIBC STREQUAL "musl")
      # The CPU as uname -m names it, but a little-endian MIPS, which uname
      # calls mips as it does a big-endian one: mipsel, as Debian and
      # OpenWrt call it.
      set(arch ${CMAKE_SYSTEM_PROCESSOR})
      if(arch MATCHES "^mips" AND CMAKE_CXX_BYTE_ORDER STREQUAL "LITTLE_ENDIAN")
        string(APPEND arch el)
      endif()
      nettell_file_name(static static ${arch})
      string(REGEX REPLACE "\\.tar\\.gz$" "" CPACK_PACKAGE_FILE_NAME ${static})
    else()
      string(TOLOWER nettell-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}
        CPACK_PACKAGE_FILE_NAME)
    endif()
  else()
    # Debian's machine-readable copyright file, with the licence's text.
    file(READ LICENSE NETTELL_LICENSE)
    string(STRIP "${NETTELL_LICENSE}" NETTELL_LICENSE)
    string(REPLACE "\n\n" "\n.\n" NETTELL_LICENSE "${NETTELL_LICENSE}")
    string(REPLACE "\n" "\n " NETTELL_LICENSE "${NETTELL_LICENSE}")
    configure_file(packaging/copyright.in copyright @ONLY)
    configure_file(packaging/changelog.in changelog @ONLY)
    execute_process(COMMAND gzip -9nc changelog WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
    # Debian's copyright file and changelog go in the .deb; an RPM keeps the
    # licence where Fedora, RHEL and openSUSE keep licences, marked as one.
    install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb)
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/nettell COMPONENT rpm)
    # The kinds a preset's row ships; else the .deb.
    set(NETTELL_SHIPS deb CACHE STRING "The packages cpack makes on glibc: deb, rpm or both")
    list(TRANSFORM NETTELL_SHIPS TOUPPER OUTPUT_VARIABLE CPACK_GENERATOR)
    set(CPACK_RPM_PACKAGE_SUMMARY "Ask the host resolver about one host")
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
    set(CPACK_PACKAGE_VENDOR nettell)
    set(CPACK_RPM_PACKAGE_RELEASE ${NETTELL_RPM_RELEASE})
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
    nettell_file_name(CPACK_RPM_FILE_NAME rpm ${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
    set(CPACK_RPM_PACKAGE_URL "https://nettell.invalid/")
    set(CPACK_RPM_PACKAGE_SUGGESTS bash-completion)
    set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/nettell/LICENSE")
    # The system's folders stay the system's: the package owns its own alone.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/bash-completion
      /usr/share/bash-completion/completions /usr/share/licenses /usr/share/man /usr/share/man/man1)
    # The program as the build strips it, for any CPU: none of rpmbuild's
    # own strip and compress steps. The same bytes from any host and time.
    set(CPACK_RPM_SPEC_MORE_DEFINE "%define __os_install_post %{nil}
%define packager ${NETTELL_MAINTAINER}
%define _buildhost reproducible
%define _build_id_links none
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "nettell prints the IPv4 addresses of a host name, or \
the official name
and aliases of a dotted address, as the C library's resolver answers
them, in an exact, aligned layout.")
    set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
    set(CPACK_DEBIAN_PACKAGE_SECTION net)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Suggested, not recommended: apt installs the package fetching nothing.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
    # Debian's name for the CPU built for: from the compiler's multiarch
    # triplet under the build's flags (-m32 makes i386-linux-gnu).
    separate_arguments(flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -print-multiarch
      OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND dpkg-architecture -t ${multiarch} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(CMAKE_CROSSCOMPILING AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      message(FATAL_ERROR "no Debian architecture for the compiler's target '${multiarch}' "
        "(dpkg-architecture, from dpkg-dev, names it)")
    endif()
    nettell_file_name(CPACK_DEBIAN_FILE_NAME deb "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
    # dpkg-shlibdeps reads the dependencies from libc6:ARCH's data: where
    # install-dependencies could not install it, from the tree it unpacked,
    # in the folder it names.
    execute_process(COMMAND dpkg-query -W -f=\${Status} libc6:${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
      OUTPUT_VARIABLE status ERROR_QUIET)
    execute_process(COMMAND scripts/install-dependencies --unpacked ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE NETTELL_LIBC6_ROOT
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status MATCHES "install ok installed" OR NOT EXISTS ${NETTELL_LIBC6_ROOT})
      set(NETTELL_LIBC6_ROOT "")
    endif()
    set(NETTELL_LIBC6_DATA OFF)
    if(status MATCHES "install ok installed" OR NETTELL_LIBC6_ROOT)
      set(NETTELL_LIBC6_DATA ON)
    endif()
  endif()
endif()

# Every time stamp in a package is the last commit's, or SOURCE_DATE_EPOCH.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(NETTELL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE NETTELL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
configure_file(packaging/cpack-options.cmake.in cpack-options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-options.cmake)
include(CPack)

# The packages, in BUILD/packages: cmake --build BUILD --target packages.
# cpack installs what is built and builds nothing first (the presets skip
# the install's dependency on every target): the program is built first.
add_custom_target(packages
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/packaging/pack.cmake
  DEPENDS nettell VERBATIM)
