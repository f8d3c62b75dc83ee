#!/bin/sh
# SPDX-License-Identifier: MIT
# 32-bit Wine under QEMU (cmake/qemu-wine.cmake): the probe that reserves
# address space as Wine does gets the kernel's answers from QEMU with the
# preloaded library; without it, QEMU either answers so too (it honours
# MAP_FIXED_NOREPLACE, and the runner preloads nothing) or places the taken
# range elsewhere (and the runner preloads the library).
#   reservations_test.sh QEMU FOLDER RUNNER PRELOADED   (PRELOADED: the library, or "")
qemu=$1 made=$2 runner=$3 preloaded=$4
kernels=$(printf 'free: 0x20000000\ntaken: EEXIST\npast the top: ENOMEM')
alone=$("$qemu" "$made/reserve")
with=$("$qemu" -E LD_PRELOAD="$made/map_fixed_noreplace.so" "$made/reserve")
failed=0
[ "$with" = "$kernels" ] || { echo "FAIL: with the library, QEMU answers:"; echo "$with"; failed=1; }
if [ "$alone" = "$kernels" ]; then
  echo "QEMU honours MAP_FIXED_NOREPLACE itself"
  [ -z "$preloaded" ] && ! grep -q LD_PRELOAD "$runner" ||
    { echo "FAIL: the runner preloads a library QEMU does not need"; failed=1; }
else
  echo "QEMU alone misplaces a reservation:"; echo "$alone"
  case $alone in *"taken: EEXIST"*) echo "FAIL: yet refuses the taken range"; failed=1 ;; esac
  [ -n "$preloaded" ] && grep -q "LD_PRELOAD=$preloaded" "$runner" ||
    { echo "FAIL: the runner does not preload the library"; failed=1; }
fi
[ $failed -eq 1 ] || echo "with the library: the kernel's answers"
exit $failed
