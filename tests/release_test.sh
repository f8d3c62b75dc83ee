#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two releases of the last commit, from two clones in two folders a second
# apart, each checked by scripts/check-release: every file of one must be
# the same bytes as the other's. And a release with a platform's toolchain
# missing stops at once, naming it.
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

# QEMU hidden under a file that cannot run, in a mount namespace of its own
# (root only, as CI runs).
if [ "$(id -u)" -eq 0 ]; then
  : >"$work/not-a-program"
  set +e
  message=$(unshare -m sh -c 'mount --bind "$1" "$(command -v qemu-aarch64-static)" && "$0"' \
    "$work/first/nettell/scripts/release" "$work/not-a-program" 2>&1 >/dev/null)
  status=$?
  set -e
  [ $status -ne 0 ] && grep -q 'qemu-user-static' <<<"$message" && ! grep -q '^release: default' <<<"$message" ||
    { echo "FAIL: without QEMU the release gave status $status: $message"; exit 1; }
  echo "release without QEMU: stops and says so"
fi
