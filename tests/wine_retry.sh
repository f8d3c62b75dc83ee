#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command that starts a Windows program under Wine, and runs it
# again, at most twice, where Wine did not start the program: the command
# failed having written nothing at all, or with what Wine's start.exe
# prints, with status 1, when it cannot start a program. Now and then, a
# few times in a thousand starts on a busy machine, Wine fails a program
# either way that it ran a moment before and runs a moment after. The
# programs run through this always write something when they do run, so a
# program that fails for itself fails every run, and the last run's output
# and status are what the caller gets. Each retry is said on standard error,
# with what the failed run said there (Wine's own errors in starting it),
# and counted in the file NETTELL_RETRY_LOG names, where it names one. The
# end-to-end suite tells the same way in its own run function.
#
# The output is held back until the command ends, so the program writes to
# files, not to the caller's pipe: what a closed or full output does to the
# program is tested without this.
# wine_retry.sh COMMAND...
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
runs=1
while :; do
  "$@" >"$out" 2>"$err"
  status=$?
  [ $status -ne 0 ] && [ $runs -lt 3 ] || break
  if [ -s "$out" ] || [ -s "$err" ]; then
    [ $status -eq 1 ] && head -c 32 "$out" | grep -q "^Application could not be started" || break
  fi
  said="wine_retry: $* ended with status $status and wrote $(wc -c <"$out") bytes, as when Wine does not start a program; running it again"
  echo "$said" >&2
  sed 's/^/wine_retry: it said: /' "$err" >&2
  [ -z "${NETTELL_RETRY_LOG:-}" ] || echo "$said" >>"$NETTELL_RETRY_LOG"
  runs=$((runs + 1))
done
cat "$out"
cat "$err" >&2
exit $status
