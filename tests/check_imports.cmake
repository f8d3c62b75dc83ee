# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
# Fails unless PROGRAM imports only DLLs that every Windows has: the kernel,
# Windows Sockets 1.1 and the C runtime. Run with cmake -P.
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
# Windows compares DLL names without case: import libraries spell them as
# they like (WSOCK32.DLL, wsock32.dll).
set(allowed kernel32.dll wsock32.dll msvcrt.dll)
set(imports "")
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imports ${dll})
  if(NOT dll IN_LIST allowed)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which not every Windows has")
  endif()
endforeach()
if(NOT "wsock32.dll" IN_LIST imports)
  message(FATAL_ERROR "${PROGRAM} does not import wsock32.dll: ${imports}")
endif()
message(STATUS "imports: ${imports}")
