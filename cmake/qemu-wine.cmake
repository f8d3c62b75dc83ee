# SPDX-License-Identifier: MIT
# 32-bit Wine under QEMU's user mode, for a 32-bit Windows build where this
# machine's kernel runs no 32-bit x86 program, so no 32-bit Wine: read by
# cross-runner.cmake, with runs the QEMU it names (qemu-i386). Only Wine's
# loader runs under QEMU, and the program it loads; Wine's server and
# helpers are 64-bit programs and run natively. A 32-bit Windows program
# that started another 32-bit one would not run so; nettell starts none.
# Writes BUILD/runner, which runs a program so, and BUILD/wineboot, Wine's
# wineboot for the prefix it runs in (with --init, it makes the prefix,
# which the runner does where it lacks one). A 32-bit wineboot cannot run
# so: it starts other programs.
#
# What it takes, all from Debian's packages:
# - WINELOADERNOEXEC=1: Wine's loader does not exec its preloader, which
#   QEMU could not run.
# - cmake/qemu-wine/map_fixed_noreplace.c, preloaded into the loader (QEMU's
#   -E LD_PRELOAD), where QEMU takes mmap's MAP_FIXED_NOREPLACE as a mere
#   hint (QEMU 7.2): Wine's reservations of its address space then land
#   elsewhere, and its loop that makes them spins for minutes. A probe,
#   cmake/qemu-wine/reserve.c, asks QEMU first: where it answers as the
#   kernel does, nothing is preloaded.
# - A 64-bit prefix, made by wine64's own wineboot (natively, in seconds),
#   whose syswow64 folder links the 32-bit builtin DLLs, which such a prefix
#   leaves out: else "could not load kernel32.dll, status c0000135".
find_program(NETTELL_QEMU ${runs}-static)
find_program(NETTELL_WINE64 wine64 PATHS /usr/lib/wine)
set(NETTELL_WINE_LOADER /usr/lib/wine/wine CACHE FILEPATH "32-bit Wine's loader, an i386 program")
set(NETTELL_WINE_DLLS /usr/lib/i386-linux-gnu/wine/i386-windows CACHE PATH "32-bit Wine's builtin DLLs")
set(NETTELL_LINUX_CC i686-linux-gnu-gcc CACHE STRING "A C compiler for 32-bit x86 Linux, for the probe")
set(NETTELL_RUNNER "${NETTELL_QEMU} over ${NETTELL_WINE_LOADER}")
set(NETTELL_WINE_UNDER_QEMU ON)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/runner)

if(CMAKE_IN_TRY_COMPILE)
  return()  # a check's project, which runs nothing
endif()

# The probe and the library, built for the loader's CPU; what QEMU gives
# the probe without the library. Where either cannot be built, the runner
# says so, and the configure step, which runs a program, stops with it.
set(kernels_answers "free: 0x20000000\ntaken: EEXIST\npast the top: ENOMEM\n")
set(made ${CMAKE_BINARY_DIR}/qemu-wine)
file(MAKE_DIRECTORY ${made})
execute_process(COMMAND ${NETTELL_LINUX_CC} -O2 ${CMAKE_CURRENT_LIST_DIR}/qemu-wine/reserve.c
    -o ${made}/reserve
  RESULT_VARIABLE failed ERROR_VARIABLE said)
if(NOT failed)
  execute_process(COMMAND ${NETTELL_LINUX_CC} -O2 -shared -fPIC
      ${CMAKE_CURRENT_LIST_DIR}/qemu-wine/map_fixed_noreplace.c -o ${made}/map_fixed_noreplace.so
    RESULT_VARIABLE failed ERROR_VARIABLE said)
endif()
set(NETTELL_QEMU_PRELOAD "")
if(failed)
  string(REPLACE "'" "" said "${said}")
  set(unable "echo 'runner: 32-bit Wine under QEMU needs ${NETTELL_LINUX_CC} (gcc-i686-linux-gnu): ${said}' >&2; exit 1")
elseif(NETTELL_QEMU)
  execute_process(COMMAND ${NETTELL_QEMU} ${made}/reserve OUTPUT_VARIABLE alone ERROR_QUIET)
  if(NOT alone STREQUAL kernels_answers)
    set(NETTELL_QEMU_PRELOAD ${made}/map_fixed_noreplace.so)
  endif()
endif()
set(preload "")
if(NETTELL_QEMU_PRELOAD)
  set(preload "-E LD_PRELOAD=${NETTELL_QEMU_PRELOAD}")
endif()

file(WRITE ${CMAKE_BINARY_DIR}/wineboot "#!/bin/sh
# Wine's wineboot, with the arguments given (--init makes the prefix), for
# the prefix (WINEPREFIX, else ~/.wine) in which BUILD/runner runs 32-bit
# programs: a 64-bit one, wine64's, its syswow64 folder linking the 32-bit
# builtin DLLs. One at a time: the lock beside the prefix.
prefix=\${WINEPREFIX:-\$HOME/.wine}
mkdir -p \"\$(dirname \"\$prefix\")\"
exec 9>\"\$prefix.lock\"
flock 9
'${NETTELL_WINE64}' wineboot \"\$@\" &&
  ln -sf '${NETTELL_WINE_DLLS}'/* \"\$prefix/drive_c/windows/syswow64/\"
")
file(WRITE ${CMAKE_BINARY_DIR}/runner "#!/bin/sh
# Runs a 32-bit Windows program with 32-bit Wine's loader under QEMU's user
# mode (cmake/qemu-wine.cmake says why each piece is here), in a prefix
# that BUILD/wineboot makes where it lacks the 32-bit DLLs.
${unable}
prefix=\${WINEPREFIX:-\$HOME/.wine}
[ -e \"\$prefix/drive_c/windows/syswow64/kernel32.dll\" ] ||
  '${CMAKE_BINARY_DIR}/wineboot' --init </dev/null >/dev/null 2>&1
WINELOADERNOEXEC=1 exec '${NETTELL_QEMU}' ${preload} '${NETTELL_WINE_LOADER}' \"\$@\"
")
foreach(script runner wineboot)
  file(CHMOD ${CMAKE_BINARY_DIR}/${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
