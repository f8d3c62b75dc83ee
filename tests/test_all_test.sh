#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test-all against stand-ins for cmake and ctest, which pass or
# fail each preset as told: its exit status, its summary line, each
# preset's output printed once, and the count of programs run again.
# test_all_test.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$root/scripts/test-all" "$root/scripts/platforms.py" "$work/tree/scripts/"
ln -s "$root/packaging" "$work/tree/packaging"  # the kinds of package the table ships
# The table of builds: three rows, whose seconds say which runs first.
cat >"$work/tree/platforms.txt" <<'TABLE'
# name cpu arch machine bits order abi libc os toolchain triplet runs ships seconds packages description
short x86_64 amd64 62 64 little - glibc linux - - - native none 5 g++ the shortest
long x86_64 amd64 62 64 little - glibc linux - - - native none 300 g++ the longest
middle x86_64 amd64 62 64 little - glibc linux - - - native none 40 g++ between
TABLE
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/install-dependencies"
chmod +x "$work/tree/scripts/install-dependencies"
# cmake: configures and builds any preset but those in NO_CONFIGURE.
cat >"$work/bin/cmake" <<'STANDIN'
#!/bin/sh
[ "$1" = --preset ] && case " $NO_CONFIGURE " in *" $2 "*) echo "cannot configure $2" >&2; exit 1 ;; esac
[ "$1" = --preset ] && [ "$2" = unrun ] && echo "-- Not run here: nothing runs its programs"
echo "cmake $*"
STANDIN
# ctest: two tests, the second failing for the presets in FAILING; a
# preset in RETRIED counts a program run again; one in NESTED prints first
# the output of a test that ran ctest itself, its summary among it; one
# in SLOW ends a second later.
cat >"$work/bin/ctest" <<'STANDIN'
#!/bin/sh
preset=$2
case " $RETRIED " in *" $preset "*) echo "retried in $preset" >>"$NETTELL_RETRY_LOG" ;; esac
case " $SLOW " in *" $preset "*) sleep 1 ;; esac
case " $NESTED " in *" $preset "*) printf '  1/1 Test #1: inner ...   Passed\n'
  printf '  100%% tests passed, 0 tests failed out of 7\n' ;; esac
echo "1/2 Test #1: unit_$preset .......   Passed    1.50 sec"
case " $FAILING " in
  *" $preset "*) echo "2/2 Test #2: e2e_$preset .......***Failed    2.25 sec"
    echo "50% tests passed, 1 tests failed out of 2"; exit 8 ;;
esac
echo "2/2 Test #2: e2e_$preset .......   Passed    2.25 sec"
echo "100% tests passed, 0 tests failed out of 2"
STANDIN
chmod +x "$work/bin/cmake" "$work/bin/ctest"

failures=0
# check NAME WANT_STATUS WANT_SUMMARY PRESET...: with FAILING, NO_CONFIGURE
# and RETRIED as set by the caller; with ALL=1, scripts/test-all names no
# preset, and those given are the ones it must run.
check() {
  local name=$1 want_status=$2 want_summary=$3 status summary preset
  shift 3
  # ALL=1 names none, and expects the presets given.
  if [ "${ALL:-}" = 1 ]; then
    PATH=$work/bin:$PATH "$work/tree/scripts/test-all" >"$work/out" 2>&1
  else
    PATH=$work/bin:$PATH "$work/tree/scripts/test-all" "$@" >"$work/out" 2>&1
  fi
  status=$?
  summary=$(grep '^test-all: [0-9]* presets' "$work/out" | sed 's/; [0-9]* min [0-9]* s$//')
  if [ $status -ne "$want_status" ] || [ "$summary" != "test-all: $want_summary" ]; then
    echo "FAIL: $name: status $status, summary '$summary'; wanted $want_status, 'test-all: $want_summary'"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
    return
  fi
  for preset; do
    if [ "$(grep -c "^== $preset$" "$work/out")" -ne 1 ] ||
      [ "$(grep -c "^cmake --build --preset $preset \|^cannot configure $preset$" "$work/out")" -ne 1 ]; then
      echo "FAIL: $name: $preset's output is not printed once"
      sed 's/^/  /' "$work/out"
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok: $name"
}

FAILING="" NO_CONFIGURE="" RETRIED="" NESTED="" SLOW=""
export FAILING NO_CONFIGURE RETRIED NESTED SLOW
check "all pass" 0 "3 presets passed, 0 failed; 6 tests run; 0 programs run again where Wine did not start them" a b c
FAILING=b check "a test fails" 1 \
  "2 presets passed, 1 failed (b); 6 tests run; 0 programs run again where Wine did not start them" a b c
FAILING="" NO_CONFIGURE=c check "a configure step fails" 1 \
  "2 presets passed, 1 failed (c); 4 tests run; 0 programs run again where Wine did not start them" a b c
# Named in the order given, though a ends last.
FAILING="a c" NO_CONFIGURE="" SLOW=a check "two fail, one at a time" 1 \
  "1 presets passed, 2 failed (a c); 6 tests run; 0 programs run again where Wine did not start them" a b c
NESTED="a" check "a test's own ctest output is not counted" 0 \
  "2 presets passed, 0 failed; 4 tests run; 0 programs run again where Wine did not start them" a b
RETRIED="a b" check "programs run again" 0 \
  "2 presets passed, 0 failed; 4 tests run; 2 programs run again where Wine did not start them" a b
RETRIED="" check "programs only read" 0 \
  "2 presets passed, 0 failed; programs not run here, only read: unrun; 4 tests run; 0 programs run again where Wine did not start them" \
  a unrun
NETTELL_LANES=1 FAILING=a check "one lane" 1 \
  "1 presets passed, 1 failed (a); 4 tests run; 0 programs run again where Wine did not start them" a b
# Named none: every row of the table, the longest first.
ALL=1 NETTELL_LANES=1 check "every build of the table" 0 \
  "3 presets passed, 0 failed; 6 tests run; 0 programs run again where Wine did not start them" short long middle
order=$(sed -n 's/^== //p' "$work/out" | tr '\n' ' ')
[ "$order" = "long middle short " ] || { echo "FAIL: run in the order '$order', not the longest first"; failures=$((failures + 1)); }
# A lane that ends while another is writing its status: the window between
# the status file's opening and its line widened to a second, in every lane.
sed -i 's/^\( *\)echo \("$status .*"\) \(>"$work\/$preset.done[.a-z]*"\)$/\1{ sleep 1; echo \2; } \3/' \
  "$work/tree/scripts/test-all"
if ! grep -q 'sleep 1; echo' "$work/tree/scripts/test-all"; then
  echo "FAIL: no status line found to widen its window"; failures=$((failures + 1))
fi
FAILING="a c" check "two fail while another writes its status" 1 \
  "1 presets passed, 2 failed (a c); 6 tests run; 0 programs run again where Wine did not start them" a b c
FAILING="" check "all pass while another writes its status" 0 \
  "4 presets passed, 0 failed; 8 tests run; 0 programs run again where Wine did not start them" a b c d
# A row the table cannot hold: its one line, and no build run.
echo "bad x86_64 amd64 62 64 middle - glibc linux - - - native none 5 g++ a bad row" >>"$work/tree/platforms.txt"
line=$(wc -l <"$work/tree/platforms.txt")
PATH=$work/bin:$PATH "$work/tree/scripts/test-all" >"$work/out" 2>&1
status=$?
if [ $status -ne 1 ] || [ "$(cat "$work/out")" != "$work/tree/platforms.txt:$line: row bad, column order: \
'middle' is none of little, big" ]; then
  echo "FAIL: a bad row gave status $status and:"; cat "$work/out"; failures=$((failures + 1))
else
  echo "ok: a bad row is refused in one line"
fi
# A table of no builds is no pass.
sed -i '/^[a-z]/d' "$work/tree/platforms.txt"
if PATH=$work/bin:$PATH "$work/tree/scripts/test-all" >"$work/out" 2>&1; then
  echo "FAIL: a table of no builds passed"; failures=$((failures + 1))
else
  echo "ok: a table of no builds fails"
fi
[ $failures -eq 0 ] || exit 1
