# SPDX-License-Identifier: MIT
# The name the tests expect of a Windows ZIP and its top folder: the
# version, and the CPU as Windows names it.
set(windows_names x86_64=x86_64 AMD64=x86_64 i686=x86 i386=x86 aarch64=arm64 ARM64=arm64)
set(WINDOWS_ZIP "")
foreach(pair IN LISTS windows_names)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 cpu)
  list(GET pair 1 name)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL cpu)
    set(WINDOWS_ZIP nettell-${PROJECT_VERSION}-windows-${name})
  endif()
endforeach()
if(NOT WINDOWS_ZIP)
  message(FATAL_ERROR "a CPU the tests do not know: ${CMAKE_SYSTEM_PROCESSOR}")
endif()
