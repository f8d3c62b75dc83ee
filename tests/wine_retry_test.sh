#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wine_retry.sh against stand-in commands that fail as Wine does when it does
# not start a program, a given number of times, and then run: each case is
# the stand-in's failures, what it writes and its status when it does run,
# and the status, output and number of runs that the caller must see.
# wine_retry_test.sh WINE_RETRY
set -uo pipefail
retry=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


failures=0
# check NAME HOW FAILS TEXT STATUS WANT_STATUS WANT_OUTPUT WANT_RUNS
check() {
  echo 0 >"$work/count"
  : >"$work/retries"
  COUNT=$work/count HOW=$2 FAILS=$3 TEXT=$4 STATUS=$5 NETTELL_RETRY_LOG=$work/retries sh "$retry" sh "$(dirname "$0")/wine_stand_in.sh" \
    >"$work/out" 2>"$work/err"
  local status=$? runs
  runs=$(cat "$work/count")
  local output
  output=$(od -An -c "$work/out" | tr -s ' ')
  local want
  want=$(printf "$7" | od -An -c | tr -s ' ')
  if [ $status -ne "$6" ] || [ "$output" != "$want" ] || [ "$runs" -ne "$8" ]; then
    echo "FAIL: $1: status $status, $runs runs, output [$output]; wanted status $6, $8 runs, output [$want]"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  elif [ "$3" -lt 3 ] && ! grep -q "said on standard error" "$work/err"; then
    echo "FAIL: $1: the program's standard error was lost"
    failures=$((failures + 1))
  elif [ "$runs" -ne "$(($(grep -c "running it again" "$work/err") + 1))" ] ||
    [ "$runs" -ne "$(($(wc -l <"$work/retries") + 1))" ]; then
    echo "FAIL: $1: $runs runs, but the retries said or counted were not one fewer:"
    sed 's/^/  stderr: /' "$work/err"
    sed 's/^/  counted: /' "$work/retries"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

check "runs at once" silent 0 'answer\r\n' 0 0 'answer\r\n' 1
check "a program's own failure, with output" silent 0 'Host not found\r\n' 1 1 'Host not found\r\n' 1
check "a program's own failure, output without a line end" silent 0 'x' 2 2 'x' 1
check "a program's own failure, said on standard error alone" silent 0 '' 2 2 '' 1
check "not started once, silently" silent 1 'answer\r\n' 0 0 'answer\r\n' 2
check "not started twice, silently" silent 2 'answer\r\n' 3 3 'answer\r\n' 3
check "never started, silently" silent 5 'answer\r\n' 0 53 '' 3
check "start.exe could not start it once" start 1 'answer\r\n' 0 0 'answer\r\n' 2
check "start.exe could not start it every time" start 5 'answer\r\n' 0 1 \
  'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n\r\n' 3
# start.exe's words from a program that ends with another status are its own.
check "the words with another status" silent 0 'Application could not be started\r\n' 2 2 \
  'Application could not be started\r\n' 1
[ $failures -eq 0 ] || exit 1
