#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The stack protector's guard on Windows, under EMULATOR (Wine): a guard of
# its own in each run, with its low byte zero; and a smashed stack ends the
# process with STATUS_STACK_BUFFER_OVERRUN (0xC0000409, whose low byte Wine
# gives as the exit status), before the function returns.
# The guard's runs go through NETTELL_RETRY where that is set (a command
# that runs the program again where the emulator did not start it); the
# smashed stack's run, which must end silently, does not.
# stack_guard_test.sh EMULATOR PROGRAM
set -uo pipefail
emulator=$1 program=$2
guard() { ${NETTELL_RETRY:-} "$emulator" "$program" guard | tr -d '\r'; }  # a Windows line ends in CR LF
first=$(guard) && second=$(guard) || { echo "FAIL: the program does not run"; exit 1; }
echo "guards: $first $second"
[ "$first" != "$second" ] || { echo "FAIL: the same guard in two runs"; exit 1; }
for guard in "$first" "$second"; do
  [[ $guard == *00 ]] || { echo "FAIL: guard $guard: its low byte is not zero"; exit 1; }
done
output=$("$emulator" "$program" overrun)
status=$?
[ $status -eq 9 ] && [ -z "$output" ] ||
  { echo "FAIL: a smashed stack gave status $status and output '$output'"; exit 1; }
echo "a smashed stack: status $status, nothing more run"
