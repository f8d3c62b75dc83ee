# SPDX-License-Identifier: MIT
# The tests of the Windows build, run under Wine by CTest. Wine keeps its
# own Windows installation, the prefix, in the build folder; the first test
# makes it, which takes a few seconds, and every other test waits for it. The
# server needs the prefix's folder before Wine fills it.
# One Wine server serves every test until the last has run: a server that
# stops when idle, as by default, can drop a program that starts just then.
# The server and the services that the prefix's start leaves running (the
# driver hosts among them) write to a log of their own, wine.log, never to
# a test's standard error. Every run logs Wine's errors in mapping memory
# and loading modules, where a start that fails shows why.
set(WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(WINE_LOG ${PROJECT_BINARY_DIR}/wine.log)
set(WINE_ENVIRONMENT WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all,err+virtual,err+module)
find_program(NETTELL_WINESERVER wineserver)
# Wine, run again where it did not start the program (wine_retry.sh says
# how it tells), for the tests that take a program's output whole.
set(RETRY ${CMAKE_CURRENT_SOURCE_DIR}/wine_retry.sh)
set_target_properties(nettell_tests PROPERTIES CROSSCOMPILING_EMULATOR "${RETRY};${CMAKE_CROSSCOMPILING_EMULATOR}")
add_test(NAME wine_retry COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_retry_test.sh
  ${CMAKE_CURRENT_SOURCE_DIR}/wine_retry.sh)

add_test(NAME wine_prefix
  COMMAND sh -c "${NETTELL_WINESERVER} -k 2>/dev/null; mkdir -p ${WINE_PREFIX} && ${NETTELL_WINESERVER} -p </dev/null >>${WINE_LOG} 2>&1 && ${PROJECT_BINARY_DIR}/wineboot --init </dev/null >>${WINE_LOG} 2>&1")
set_tests_properties(wine_prefix PROPERTIES
  ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine_stop COMMAND sh -c "${NETTELL_WINESERVER} -k 2>/dev/null; true")
set_tests_properties(wine_stop PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_CLEANUP wine)
set_tests_properties(unit PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)

# The console mode needs a console: on a terminal of its own (script), Wine
# gives the process one.
add_test(NAME console
  COMMAND ${RETRY} script -qec "${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:nettell_tests> --gtest_filter=ConsoleOnly.*" /dev/null)
set_tests_properties(console PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)

# 32-bit Wine under QEMU: its reservations of address space get the
# kernel's answers.
if(NETTELL_WINE_UNDER_QEMU)
  add_test(NAME reservations COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/reservations_test.sh ${NETTELL_QEMU}
    ${PROJECT_BINARY_DIR}/qemu-wine ${CMAKE_CROSSCOMPILING_EMULATOR} "${NETTELL_QEMU_PRELOAD}")
endif()

# The import table: nothing but DLLs that every Windows has.
add_test(NAME imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:nettell>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.cmake)
set_tests_properties(imports PROPERTIES FAIL_REGULAR_EXPRESSION "imports .*, which")

# The program read as a file: its CPU, imports, version and hardening.
add_test(NAME pe COMMAND ${NETTELL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/pe_test.py
  $<TARGET_FILE:nettell> ${CMAKE_SYSTEM_PROCESSOR} ${PROJECT_VERSION})

# End-to-end: nettell.exe under Wine against the real Windows Sockets, in the
# same private namespace, fixtures and DNS responder as the POSIX build;
# winsock_answer gives the platform's own answers.
add_executable(winsock_answer e2e/winsock_answer.cc)
target_link_libraries(winsock_answer PRIVATE wsock32)
set(resolver ${NETTELL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/resolver_test.py)
set(resolver_environment ${WINE_ENVIRONMENT} WINE_LOG=${WINE_LOG} WINEBOOT=${PROJECT_BINARY_DIR}/wineboot
  NETTELL_PLATFORM=windows NETTELL_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} NETTELL=$<TARGET_FILE:nettell>
  ANSWER=$<TARGET_FILE:winsock_answer> WINDOWS_README=${PROJECT_BINARY_DIR}/windows/README.txt)
if(NETTELL_WINE_UNDER_QEMU)
  # Under QEMU each start of a program costs half a second, and the whole
  # suite four minutes: CI runs what a 32-bit Windows could change (the
  # console's text mode to a pipe and a file, and a closed output; the
  # sockets layer's codes and texts; the lookups' reports: the unit tests
  # run the console's whole, 32-bit), and the builds of a
  # release run the whole suite, resolver_whole (the label release, which
  # scripts/build-packages runs and the presets leave out). Wine runs no
  # program another starts so: the README's batch file is the 64-bit
  # build's alone.
  add_test(NAME resolver COMMAND ${resolver} HostsFile.test_forward_reports
    Dns.test_failures_take_the_c_librarys_class FailedOutput.test_closed_standard_output)
  add_test(NAME resolver_whole COMMAND ${resolver})
  set(resolvers resolver resolver_whole)
  list(APPEND resolver_environment NETTELL_WINE_UNDER_QEMU=1)
else()
  add_test(NAME resolver COMMAND ${resolver})
  set(resolvers resolver)
endif()
set_tests_properties(${resolvers} PROPERTIES ENVIRONMENT "${resolver_environment}"
  FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

# The version resource, read back as Windows reads it.
add_executable(version_info e2e/version_info.cc)
target_link_libraries(version_info PRIVATE version)
set_target_properties(version_info PROPERTIES CROSSCOMPILING_EMULATOR "${RETRY};${CMAKE_CROSSCOMPILING_EMULATOR}")
add_test(NAME version COMMAND version_info $<TARGET_FILE:nettell> ${PROJECT_VERSION})
set_tests_properties(version PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)

# The texts of the ZIP: CR LF line ends, and what each must and must not say.
add_test(NAME texts COMMAND ${NETTELL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows_texts_test.py
  ${PROJECT_BINARY_DIR}/windows ${PROJECT_VERSION})

# The ZIP: the program, the README, the manual as text and the licence, in
# one top folder named, as the ZIP is, for the version and the CPU.
nettell_package_test(${WINE_ENVIRONMENT} "NETTELL_EMULATOR=${RETRY} ${CMAKE_CROSSCOMPILING_EMULATOR}")
set_tests_properties(package PROPERTIES FIXTURES_REQUIRED "packages;wine")

# The stack protector's guard, where the build has the stack protector.
if(NETTELL_STACK_PROTECTOR)
  add_executable(stack_guard_test stack_guard_test.cc ${PROJECT_SOURCE_DIR}/src/guard/stack_guard_win32.cc)
  add_test(NAME stack_guard COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/stack_guard_test.sh
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:stack_guard_test>)
  set_tests_properties(stack_guard PROPERTIES
    ENVIRONMENT "${WINE_ENVIRONMENT};NETTELL_RETRY=${RETRY}" FIXTURES_REQUIRED wine)
endif()

# The end-to-end suite moves the server into its private namespace and
# stops it at the end: it runs after every other test that starts a
# program, so that none starts a server of its own.
get_property(windows_tests DIRECTORY PROPERTY TESTS)
list(REMOVE_ITEM windows_tests ${resolvers} wine_prefix wine_stop)
set_tests_properties(${resolvers} PROPERTIES DEPENDS "${windows_tests}")
