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
archive=$(ls "$build"/packages/*-static.tar.gz)  # as the packages target made it

lines=$(grep -E '^ +(sudo )?(mkdir -p /usr/local$|tar -xzf nettell-[^ ]+-static\.tar\.gz -C /usr/local )' "$readme") ||
  { echo "FAIL: no lines that install into /usr/local in the README"; exit 1; }
grep -q tar <<<"$lines" || { echo "FAIL: no tar line in the README"; exit 1; }
root=$work/root
# The folders that the archive passes through already there, as Debian
# makes /usr/local's: 2775 root:staff, from long ago. The README's lines
# must leave their modes, owners and times as they were (a folder that
# gains an entry gains that time, as any folder would), and make the
# missing ones as mkdir -p makes them there, under the umask root has.
existing=(usr usr/local usr/local/bin usr/local/share usr/local/share/man usr/local/share/man/man1)
usr_local() {  # usr_local ROOT: the tree of folders that is there before
  mkdir -p "$1/usr/local/bin" "$1/usr/local/share/man/man1"
  for folder in "${existing[@]:1}"; do
    chown root:staff "$1/$folder" && chmod 2775 "$1/$folder"
  done
  touch -d 2001-02-03T04:05:06 "${existing[@]/#/$1/}"
}
usr_local "$root"
umask 022
folders() {  # the mode, owner and time of each folder that was there
  (cd "$root" && stat -c '%n %a %U:%G %Y' "${existing[@]}")
}
before=$(folders)
# The README's lines, with this build's archive and the staging root.
while read -r line; do
  line=$(sed -e 's|^sudo ||' -e "s|nettell-[^ ]*-static\.tar\.gz|$archive|" -e "s| /usr/local| $root/usr/local|" <<<"$line")
  eval "$line" || { echo "FAIL: the README's line failed: $line"; exit 1; }
done <<<"$lines"
after=$(folders)
# Only bin, share and man1 gain entries; each keeps its mode and owner.
changed=$(diff <(echo "$before") <(echo "$after") | grep '^>' |
  grep -v -E '^> usr/local/(bin|share|share/man/man1) 2775 root:staff [0-9]+$' || true)
[ -z "$changed" ] || { echo "FAIL: the README's lines changed folders that were there:"; diff <(echo "$before") <(echo "$after"); exit 1; }
made=$(cd "$root" && find . -type d | sed 's|^\./||' | grep -vxF -e . "${existing[@]/#/-e}" | sort)
usr_local "$work/by-mkdir"
(cd "$work/by-mkdir" && mkdir -p $made)
[ "$(cd "$root" && stat -c '%n %a %U:%G' $made)" = "$(cd "$work/by-mkdir" && stat -c '%n %a %U:%G' $made)" ] ||
  { echo "FAIL: the folders the README's lines make are not as mkdir -p makes them:";
    diff <(cd "$root" && stat -c '%n %a %U:%G' $made) <(cd "$work/by-mkdir" && stat -c '%n %a %U:%G' $made); exit 1; }
echo "the folders it makes, as mkdir -p makes them: $(echo $made)"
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
