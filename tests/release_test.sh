#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A release of the last commit, made from a clone by a user who is not root,
# with umask 077 (where the test runs as root), and proved by its own
# scripts/check-release, which builds every package again and compares.
# Then this user builds two of its packages again in another folder at
# another time, and check_release_test.py proves it once more with the
# proof's rebuilt packages, and sees each damaged copy of it refused.
#
# The refusals: each stops before anything is built, saying why on standard
# error and nothing on standard output, and leaves the folder it was given
# exactly as it was: a folder of someone else's (files named like a
# release's among them), an earlier release with a file of someone else's
# beside it or a file changed, a changed work tree, a commit that does not
# exist, and a missing toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
git clone -q . "$work/nettell"
# A commit on top of the one released, which is named: the release and its
# proof must take the commit named, not HEAD.
released=$(git -C "$work/nettell" rev-parse HEAD)
git -C "$work/nettell" -c user.name=test -c user.email=test@nettell.invalid commit -q --allow-empty -m "after the release"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/home"
  chown -R nobody:nogroup "$work/nettell" "$work/home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --init-groups env HOME="$work/home")
  mkdir "$work/user" && chown nobody:nogroup "$work/user"
  dist=$work/user/dist
else
  dist=$work/dist
fi
# The proof's rebuilt packages are kept for the checker's test below, which
# needs the same, rather than built a third time.
mkdir "$work/rebuilt"
[ ${#as_user[@]} -eq 0 ] || chown nobody:nogroup "$work/rebuilt"
# The folder named relatively, from its parent.
"${as_user[@]}" sh -c 'cd "$1" && shift && umask 077 && exec "$@"' sh "$(dirname "$dist")" \
  "$work/nettell/scripts/release" -o "$(basename "$dist")" --rebuilt "$work/rebuilt" \
  "$released" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log"; echo "FAIL: the release, as $("${as_user[@]}" id -un) with umask 077"; exit 1; }
grep "check-release\|release:" "$work/release.log"
echo "release: $(ls "$dist" | wc -l) files, made as $("${as_user[@]}" id -un) with umask 077 and proved"

# As this user, in another folder at another time: the packages of one
# Debian package and one archive built again from the release's sources
# are the same bytes (as root no fakeroot packs them).
mkdir "$work/again"
scripts/build-packages "$dist"/nettell-[0-9]*[0-9].tar.gz "$work/again" default static >"$work/again.log" 2>&1 ||
  { cat "$work/again.log"; echo "FAIL: building again as $(id -un)"; exit 1; }
for package in "$work"/again/*; do
  cmp "$package" "$dist/${package##*/}" ||
    { echo "FAIL: ${package##*/} built again as $(id -un) differs from the release's"; exit 1; }
done
echo "built again as $(id -un) in another folder: $(ls "$work/again" | tr '\n' ' ')the same bytes"

python3 tests/check_release_test.py "$dist" "$work/rebuilt" "$released"
# The refusals, as this user: git works only in a repository of theirs.
chown -R "$(id -u):$(id -g)" "$work/nettell"

# refused WHAT SAID FOLDER COMMAND...: the command fails at once, says SAID
# on standard error and nothing on standard output, and FOLDER is as it was
# (or still is not there).
said=$work/said
mkdir "$said"
snapshot() {  # snapshot FOLDER: each entry's path, size and mode, and each file's sum
  [ -d "$1" ] || return 0
  (cd "$1" && find . -printf '%p %s %m\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
refused() {
  local what=$1 text=$2 folder=$3 before after status
  shift 3
  before=$(snapshot "$folder")
  set +e
  "$@" >"$said/out" 2>"$said/err"
  status=$?
  set -e
  after=$(snapshot "$folder")
  if [ $status -eq 0 ] || [ -s "$said/out" ] || ! grep -q -- "$text" "$said/err" || [ "$before" != "$after" ]; then
    echo "FAIL: $what: status $status"
    echo "standard output:"; cat "$said/out"
    echo "standard error:"; cat "$said/err"
    diff <(echo "$before") <(echo "$after") || true
    exit 1
  fi
  echo "release $what: refused, the folder as it was"
}
release=$work/nettell/scripts/release

mkdir "$work/mine"
echo "my backup" >"$work/mine/nettell-backup.tar.gz"
echo "my notes" >"$work/mine/nettell_notes.deb"
refused "into a folder of someone else's" nettell-backup.tar.gz "$work/mine" "$release" -o "$work/mine"
refused "into a folder named by NETTELL_DIST" nettell_notes.deb "$work/mine" env NETTELL_DIST="$work/mine" "$release"

cp -r "$dist" "$work/earlier"
echo "my notes" >"$work/earlier/notes.txt"
refused "into an earlier release beside a file of someone else's" notes.txt "$work/earlier" "$release" -o "$work/earlier"
rm "$work/earlier/notes.txt"
deb=$(cd "$work/earlier" && ls nettell_*_amd64.deb)
echo "changed" >>"$work/earlier/$deb"
refused "into an earlier release with a file changed" "not the file that SHA256SUMS lists" "$work/earlier" "$release" -o "$work/earlier"
cp "$dist/$deb" "$work/earlier/$deb"

refused "of a commit that does not exist" "a folder goes after -o" "$work/out-folder" "$release" "$work/out-folder"
refused "into a folder with no name" "wants a folder" "$work/empty-name" "$release" -o ""
refused "into --output= with no name" "wants a folder" "$work/empty-name" "$release" --output=
refused "with SOURCE_DATE_EPOCH set" "SOURCE_DATE_EPOCH is set" "$work/epoch" \
  env SOURCE_DATE_EPOCH=1700000000 "$release" -o "$work/epoch"

# Folders that a SHA256SUMS makes look like a release: someone else's file
# listed with its right sum, someone else's SHA256SUMS alone, and an
# earlier release whose SHA256SUMS has CR LF line ends.
cp -r "$dist" "$work/listed"
echo "my notes" >"$work/listed/notes.txt"
(cd "$work/listed" && LC_ALL=C ls | grep -vx SHA256SUMS | xargs sha256sum -- >"$work/sums" && mv "$work/sums" SHA256SUMS)
refused "into an earlier release with a file of someone else's listed in SHA256SUMS" notes.txt "$work/listed" \
  "$release" -o "$work/listed"
mkdir "$work/sums-only"
printf '0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef *backup.img\r\n' >"$work/sums-only/SHA256SUMS"
refused "into a folder holding someone else's SHA256SUMS alone" SHA256SUMS "$work/sums-only" "$release" -o "$work/sums-only"
cp -r "$dist" "$work/crlf"
sed -i 's/$/\r/' "$work/crlf/SHA256SUMS"
refused "into an earlier release with CR LF in its SHA256SUMS" "not as sha256sum writes" "$work/crlf" \
  "$release" -o "$work/crlf"
echo "local change" >>"$work/nettell/README.md"
refused "of a changed work tree" "uncommitted changes" "$work/changed" "$release" -o "$work/changed"
git -C "$work/nettell" checkout -q README.md

# QEMU hidden under a file that cannot run, in a mount namespace of its own
# (root only, as CI runs): an earlier release's folder is taken, and the
# release stops at the missing toolchain, before it replaces anything.
if [ "$(id -u)" -eq 0 ]; then
  : >"$work/not-a-program"
  refused "without QEMU, into an earlier release" qemu-user-static "$work/earlier" unshare -m sh -c \
    'mount --bind "$1" "$(command -v qemu-aarch64-static)" && exec "$0" -o "$2"' \
    "$release" "$work/not-a-program" "$work/earlier"
  # The downloaded C library package that gives a package its dependencies
  # where the CPU's cannot be installed, hidden under an empty folder.
  mkdir "$work/no-downloads"
  refused "without the downloaded C library, into an earlier release" "downloaded into /var/cache/nettell" \
    "$work/earlier" unshare -m sh -c 'mount --bind "$1" /var/cache/nettell && exec "$0" -o "$2"' \
    "$release" "$work/no-downloads" "$work/earlier"
fi

help=$("$release" --help) && grep -q -- "-o, --output FOLDER" <<<"$help" || { echo "FAIL: no --help"; exit 1; }
echo "release --help: ok"
