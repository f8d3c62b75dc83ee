#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds nettell and its Debian package twice, from two copies of the
# sources in two folders a second apart, and compares the bytes: with
# nobody setting anything, both builds must be the same.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # build NAME: copy, configure, build and package in $work/NAME
  local tree=$work/$1
  mkdir -p "$tree"
  git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$tree"
  cp -r .git "$tree/.git"
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNETTELL_TESTS=OFF >/dev/null
  cmake --build "$tree/build" -j "$(nproc)" >/dev/null
  (cd "$tree/build" && cpack -B "$tree/package" >/dev/null 2>&1)
}

build first
sleep 1
build second
cmp "$work/first/build/nettell" "$work/second/build/nettell"
cmp "$work"/first/package/nettell_*.deb "$work"/second/package/nettell_*.deb
echo "reproducible: the program and the package are the same bytes"
