# The tests of the Windows build, run under Wine by CTest. Wine keeps its
# own Windows installation, the prefix, in the build folder; the first test
# makes it, which takes a few seconds, and every other test waits for it.
set(WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(WINE_ENVIRONMENT WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all)

add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(wine_prefix PROPERTIES
  ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(unit PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)

# The console mode needs a console: on a terminal of its own (script), Wine
# gives the process one.
add_test(NAME console
  COMMAND script -qec "${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:nettell_tests> --gtest_filter=ConsoleOnly.*" /dev/null)
set_tests_properties(console PROPERTIES ENVIRONMENT "${WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine)
