#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every script in scripts/ answers --help with its usage on standard output
# and status 0, and refuses an option it does not know in one line on
# standard error, status 2, having done nothing: no output, no file made in
# the sources or the current folder.
#
# The scripts run from a copy of the sources, so that what they write there
# is theirs alone: test-all makes other builds' folders in the real sources
# while this runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=$work/sources
mkdir "$sources" "$work/here"
(cd "$root" && git ls-files -z -co --exclude-standard | tar -c --null -T -) | tar -x -C "$sources" || exit 1
cd "$work/here" || exit 1
listing() { (cd "$sources" && find . -printf '%p %s %T@\n' | sort); }
failures=0
before=$(listing)
for script in "$sources"/scripts/*; do
  name=${script#"$sources"/}
  "$script" --help >out 2>err
  status=$?
  if [ $status -ne 0 ] || [ ! -s out ] || [ -s err ]; then
    echo "FAIL: $name --help: status $status"; cat out err; failures=$((failures + 1))
  fi
  "$script" --no-such-option >out 2>err
  status=$?
  if [ $status -ne 2 ] || [ -s out ] || [ "$(wc -l <err)" -ne 1 ] || ! grep -q -- "--no-such-option" err; then
    echo "FAIL: $name --no-such-option: status $status, standard error:"; cat out err
    failures=$((failures + 1))
  else
    echo "$name: --help, and --no-such-option refused: $(cat err)"
  fi
done
[ "$(ls -A)" = "$(printf 'err\nout')" ] || { echo "FAIL: the scripts made $(ls -A)"; failures=$((failures + 1)); }
changed=$(diff <(echo "$before") <(listing))
[ -z "$changed" ] || { echo "FAIL: the scripts changed the sources:"; echo "$changed"; failures=$((failures + 1)); }
exit $((failures > 0))
