#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Follows the README's lines that install the static archive into
# /usr/local (a mkdir and a tar line), into an empty staging root, adds the
# hosts file that the README says such a root needs, and runs the program
# there, chrooted in a private namespace: no C library, no loader, no
# network. Under NETTELL_EMULATOR (QEMU, itself static) for another CPU.
# Root only: exits 77 (skipped) otherwise.
# static_install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
readme=$(dirname "$0")/../README.md
[ "$(id -u)" -eq 0 ] || { echo "skipped: chroot needs root"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -B "$work/package" >/dev/null)
archive=$(ls "$work"/package/*-static.tar.gz)

lines=$(grep -E '^ +(sudo )?(mkdir -p /usr/local$|tar -xzf nettell-[^ ]+-static\.tar\.gz -C /usr/local )' "$readme") ||
  { echo "FAIL: no lines that install into /usr/local in the README"; exit 1; }
grep -q tar <<<"$lines" || { echo "FAIL: no tar line in the README"; exit 1; }
root=$work/root
mkdir "$root"
# The README's lines, with this build's archive and the staging root.
while read -r line; do
  line=$(sed -e 's|^sudo ||' -e "s|nettell-[^ ]*-static\.tar\.gz|$archive|" -e "s| /usr/local| $root/usr/local|" <<<"$line")
  eval "$line" || { echo "FAIL: the README's line failed: $line"; exit 1; }
done <<<"$lines"
mkdir "$root/etc"
printf '127.0.0.1 localhost\n' >"$root/etc/hosts"

libraries=$(cd "$root" && find . -name 'ld-*' -o -name 'lib*.so*' -o -name 'lib*.a')
[ -z "$libraries" ] || { echo "FAIL: libraries in the root: $libraries"; exit 1; }
runner=()
if [ -n "${NETTELL_EMULATOR:-}" ]; then
  cp "$NETTELL_EMULATOR" "$root/emulator"
  runner=(/emulator)
fi
expected=$'\r\r\nlocalhost -> 127.0.0.1 (1 address)\r\r\n'
output=$(unshare -m -u -n chroot "$root" "${runner[@]}" /usr/local/bin/nettell localhost | od -c)
[ "$output" = "$(printf %s "$expected" | od -c)" ] ||
  { echo "FAIL: in the root, nettell localhost printed:"; echo "$output"; exit 1; }
echo "installed by the README's lines, alone in its root: ok"
