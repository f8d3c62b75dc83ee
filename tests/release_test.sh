#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two releases of the last commit, from two clones in two folders a second
# apart, each checked by scripts/check-release: every file of one must be
# the same bytes as the other's. The checker refuses each damaged copy of
# the first (check_release_test.py). A release stops before it builds
# anything, saying why, when a platform's toolchain is missing, when the
# output folder holds a file of someone else's (which stays), and when HEAD
# has uncommitted changes.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=$(git rev-parse HEAD)

for run in first second; do
  git clone -q . "$work/$run/nettell"
  NETTELL_DIST="$work/$run/dist" "$work/$run/nettell/scripts/release" "$commit" >"$work/$run.log" 2>&1 ||
    { cat "$work/$run.log"; echo "FAIL: the $run release"; exit 1; }
  sleep 1
done
[ "$(ls "$work/first/dist")" = "$(ls "$work/second/dist")" ] || { echo "FAIL: the releases hold other files"; exit 1; }
for file in "$work"/first/dist/*; do
  cmp "$file" "$work/second/dist/${file##*/}"
done
echo "release: $(ls "$work/first/dist" | wc -l) files, the same bytes from both"

python3 tests/check_release_test.py "$work/first/dist"

# Refusals, each before anything is built.
refused() {  # refused WHAT GREP COMMAND...: the command fails at once, saying GREP
  local what=$1 said=$2 message status
  shift 2
  set +e
  message=$("$@" 2>&1 >/dev/null)
  status=$?
  set -e
  [ $status -ne 0 ] && grep -q -- "$said" <<<"$message" && ! grep -q '^release: default' <<<"$message" ||
    { echo "FAIL: $what: status $status: $message"; exit 1; }
  echo "release $what: stops and says so"
}
mkdir "$work/mine"
echo "my notes" >"$work/mine/notes.txt"
cp "$work/first/dist/SHA256SUMS" "$work/mine/"
refused "into a folder of someone else's" notes.txt env NETTELL_DIST="$work/mine" "$work/first/nettell/scripts/release"
[ "$(cat "$work/mine/notes.txt")" = "my notes" ] && [ -f "$work/mine/SHA256SUMS" ] ||
  { echo "FAIL: the release touched a folder it refused"; exit 1; }
echo "local change" >>"$work/first/nettell/README.md"
refused "of a changed work tree" "uncommitted changes" env NETTELL_DIST="$work/changed" \
  "$work/first/nettell/scripts/release"
git -C "$work/first/nettell" checkout -q README.md

# QEMU hidden under a file that cannot run, in a mount namespace of its own
# (root only, as CI runs).
if [ "$(id -u)" -eq 0 ]; then
  : >"$work/not-a-program"
  refused "without QEMU" qemu-user-static unshare -m sh -c \
    'mount --bind "$1" "$(command -v qemu-aarch64-static)" && NETTELL_DIST="$2" "$0"' \
    "$work/first/nettell/scripts/release" "$work/not-a-program" "$work/no-qemu"
fi
