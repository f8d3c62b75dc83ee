#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The configure step stops, saying why, where going on would quietly build
# something else than asked or leave tests unrun:
# - glibc's reentrant lookups, which its check cannot see under the flags
#   given (a check made blind by a flag): it names the log that says why;
# - a build whose runner (Wine, QEMU) is misnamed, missing or does not run
#   programs.
# What it hardens, hardening_test.py tests.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
failures=0

stops() {  # stops WHAT SAID COMMAND...: the command fails, saying SAID
  local what=$1 said=$2 status
  shift 2
  rm -rf "$build"
  set +e
  "$@" >"$work/out" 2>&1
  status=$?
  set -e
  if [ $status -eq 0 ] || ! tr -s ' \n' ' ' <"$work/out" | grep -qF -- "$said"; then
    echo "FAIL: $what: status $status, and not '$said':"
    cat "$work/out"
    failures=$((failures + 1))
    return
  fi
  echo "$what: stops"
}

stops "a blind check for the reentrant lookups" "did not compile with these flags" \
  cmake -S . -B "$build" -DCMAKE_CXX_FLAGS=-Dgethostbyname_r=nettell_blind_check
log=$(tr -s ' \n' ' ' <"$work/out" | sed -n 's/.*see \(\/[^ ]*\)\. .*/\1/p')
[ -n "$log" ] && [ -s "$log" ] || { echo "FAIL: the log named, '$log', is not there"; failures=$((failures + 1)); }

stops "Windows with its Wine misnamed" "its runner, /nonexistent/wine, does not run its programs" \
  cmake --preset windows -B "$build" -DNETTELL_WINE=/nonexistent/wine
stops "Windows with a Wine that runs nothing" "its runner, /bin/false, does not run its programs" \
  cmake --preset windows -B "$build" -DNETTELL_WINE=/bin/false
stops "arm64 with its QEMU misnamed" "its runner, /nonexistent/qemu, does not run its programs" \
  cmake --preset arm64 -B "$build" -DNETTELL_QEMU=/nonexistent/qemu
# QEMU hidden under a file that cannot run, in a mount namespace of its own
# (root only, as CI runs).
if [ "$(id -u)" -eq 0 ]; then
  : >"$work/not-a-program"
  stops "arm64 without QEMU" "its runner, NETTELL_QEMU-NOTFOUND, does not run its programs" unshare -m sh -c \
    'mount --bind "$0" "$(command -v qemu-aarch64-static)" && exec cmake --preset arm64 -B "$1"' \
    "$work/not-a-program" "$build"
fi
exit "$failures"
