#!/bin/sh
# SPDX-License-Identifier: MIT
# A stand-in for a Windows program under Wine, for the tests of the retry
# where Wine did not start a program: fails silently (HOW=silent), or as
# Wine's start.exe does, for its first FAILS runs, then writes TEXT
# (printf's format) and a line on standard error, and ends with STATUS.
# Counts its runs in the file COUNT.
runs=$(($(cat "$COUNT") + 1))
echo $runs >"$COUNT"
if [ $runs -le "$FAILS" ]; then
  [ "$HOW" = silent ] && exit 53
  printf 'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n\r\n'
  exit 1
fi
printf "$TEXT"
printf 'said on standard error\n' >&2
exit "$STATUS"
