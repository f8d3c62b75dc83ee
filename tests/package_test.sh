#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs nettell from the build folder given: with cmake --install into a
# staging root, and as the Debian package that cpack makes, unpacked into a
# temporary root (package_script_test.sh installs one on the machine). Each
# installed nettell must answer for localhost as the built one does.
# NETTELL_EMULATOR names what runs a program built for another CPU: such a
# package is unpacked and its program run there, never installed here.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
emulator=${NETTELL_EMULATOR:-}
expected=$($emulator "$build/nettell" localhost | od -c)

check_tree() {  # check_tree ROOT PREFIX
  local root=$1 prefix=$2
  for file in bin/nettell share/man/man1/nettell.1.gz share/bash-completion/completions/nettell \
    share/doc/nettell/copyright share/doc/nettell/changelog.gz; do
    [ -f "$root$prefix/$file" ] || { echo "FAIL: $prefix/$file not installed"; exit 1; }
  done
  [ "$($emulator "$root$prefix/bin/nettell" localhost | od -c)" = "$expected" ] ||
    { echo "FAIL: installed nettell answers differently"; exit 1; }
}

DESTDIR="$work/staged" cmake --install "$build" --prefix /usr/local --strip >/dev/null
check_tree "$work/staged" /usr/local
echo "cmake --install: ok"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/nettell_*.deb)
for field in Package Version Maintainer Description Depends Section; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "FAIL: no $field in $deb"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= ' || { echo "FAIL: Depends is not libc6"; exit 1; }
# The package is for the CPU its program is built for, by Debian's name:
# the arch of the glibc rows of the table whose programs are what this one
# is (its CPU, word size, byte order and ABI, as llvm-readobj reads them).
arch=$("$(dirname "$0")/../scripts/executable.py" "$build/nettell" | awk '$3 == "glibc" { print $2 }' |
  sort -u)
[ "$(wc -w <<<"$arch")" -eq 1 ] || arch="no single CPU of the table of builds (found: '$arch')"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
  { echo "FAIL: Architecture $(dpkg-deb -f "$deb" Architecture), for a program for $arch"; exit 1; }
[ "$(dpkg-deb -f "$deb" Suggests)" = bash-completion ] && [ -z "$(dpkg-deb -f "$deb" Recommends)" ] ||
  { echo "FAIL: bash-completion not suggested, or something recommended, which apt would fetch"; exit 1; }
# lintian once, in the build for this machine: the release runs it on
# every CPU's package.
if [ -n "$emulator" ]; then
  echo "lintian: in the release's checks"
elif command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error,warning "$deb" || { echo "FAIL: lintian"; exit 1; }
  echo "lintian: no error, no warning"
elif [ "${CI:-}" = true ]; then
  echo "FAIL: lintian is not installed"; exit 1
fi
dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked" /usr
echo "package, unpacked: ok"
