#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A release of a named commit, made from a clone by a user who is not root,
# with umask 077 (where the test runs as root), into a folder that held a
# file before (--clean), signed with a throwaway key, and proved by its own
# scripts/check-release. The
# commit released ships one row of each kind of package and toolchain: a
# .deb for this machine and one cross-compiled, a static archive, a Windows
# ZIP (scripts/release itself makes the whole table's). Each package is
# built once by the release, whose builds run its package test, and once
# for its proof, packed alone (--unchecked): here the proof's are built
# first, by this user from the same source archive in another folder
# without fakeroot, and the proof takes them from the --rebuilt folder, so
# that the two builds differ in user, umask, folder, time, packer and
# tests.
# check_release_test.py then proves the release again and sees each damaged
# copy of it refused; repositories_test.sh uses its repositories, and a
# newer release's, as apt, dnf and zypper do.
#
# The refusals: each stops before anything is built, saying why on standard
# error and nothing on standard output, and leaves the folder it was given
# exactly as it was: a folder that is not empty (an earlier release among
# them), a changed work tree, a commit that does not exist, a missing
# toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
git clone -q . "$work/nettell"
commit() { git -C "$work/nettell" -c user.name=test -c user.email=test@nettell.invalid commit -q "$@"; }
# The ships column, found by its name in the table's heading.
awk -v kept=" default arm64 static windows " '
  /^# name / { for (i = 2; i <= NF; i++) if ($i == "ships") ships = i - 1 }
  /^[^#]/ && !index(kept, " " $1 " ") { $ships = "none" } 1' platforms.txt >"$work/nettell/platforms.txt"
commit -a -m "one row of each kind ships"
# A commit on top of the one released, which is named: the release and its
# proof must take the commit named, not HEAD. HEAD is a newer version that
# ships this machine's packages alone, released after it for the
# repositories' test.
released=$(git -C "$work/nettell" rev-parse HEAD)
awk '/^# name / { for (i = 2; i <= NF; i++) if ($i == "ships") ships = i - 1 }
  /^[^#]/ && $1 != "default" { $ships = "none" } 1' platforms.txt >"$work/nettell/platforms.txt"
awk '/^project\(nettell VERSION / { split($3, v, "."); $3 = v[1] "." v[2] "." v[3] + 1 } 1' CMakeLists.txt \
  >"$work/nettell/CMakeLists.txt"
commit -a -m "a newer version, after the release"

# The proof's packages, built by this user from the sources the release
# packs, kept under their sum as check-release --rebuilt keeps its own.
version=$(scripts/platforms.py version)
git -C "$work/nettell" -c tar.umask=0022 archive --format=tar --prefix="nettell-$version/" "$released" |
  gzip -9n >"$work/sources.tar.gz"
kept=$work/rebuilt/$(sha256sum <"$work/sources.tar.gz" | cut -d' ' -f1)
mkdir -p "$kept"
scripts/build-packages --unchecked "$work/sources.tar.gz" "$kept" >"$work/again.log" 2>&1 ||
  { cat "$work/again.log"; echo "FAIL: building the packages as $(id -un)"; exit 1; }
touch "$kept/done"
echo "built as $(id -un), for the proof: $(cd "$kept" && ls -I 'done' | tr "\n" " ")"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/home"
  chown -R nobody:nogroup "$work/nettell" "$work/home" "$work/rebuilt"
  as_user=(setpriv --reuid=nobody --regid=nogroup --init-groups env HOME="$work/home")
  mkdir "$work/user" && chown nobody:nogroup "$work/user"
  dist=$work/user/dist
else
  dist=$work/dist
fi
"${as_user[@]}" mkdir "$dist"
"${as_user[@]}" touch "$dist/an-earlier-file"
# Signed with a throwaway key of the test's own, which the user reads: no
# private key is ever committed.
mkdir -m 700 "$work/gnupg"
GNUPGHOME=$work/gnupg gpg --batch --quiet --passphrase '' \
  --quick-gen-key "nettell test <test@nettell.invalid>" ed25519 sign never 2>/dev/null
GNUPGHOME=$work/gnupg gpg --batch --armor --export-secret-keys >"$work/key.asc"
GNUPGHOME=$work/gnupg gpg --batch --armor --export >"$work/key-public.asc"
chmod 644 "$work/key.asc"
# The folder named relatively, from its parent.
"${as_user[@]}" sh -c 'cd "$1" && shift && umask 077 && exec "$@"' sh "$(dirname "$dist")" \
  "$work/nettell/scripts/release" -o "$(basename "$dist")" --clean --rebuilt "$work/rebuilt" \
  --sign "$work/key.asc" --url "file://$work/served/" "$released" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log"; echo "FAIL: the release, as $("${as_user[@]}" id -un) with umask 077"; exit 1; }
grep "check-release\|release:" "$work/release.log"
[ ! -e "$dist/an-earlier-file" ] || { echo "FAIL: --clean left the folder's file"; exit 1; }
# Every package proved the same bytes built again, here against root's.
packages=$(find "$dist" -maxdepth 1 \( -name '*.deb' -o -name '*.rpm' -o -name '*.zip' -o -name '*-static.tar.gz' \) |
  wc -l)
[ "$(grep -c ': the same bytes built again$' "$work/release.log")" -eq "$packages" ] ||
  { cat "$work/release.log"; echo "FAIL: not every package was built again and compared"; exit 1; }
echo "release: $(ls "$dist" | wc -l) files, made as $("${as_user[@]}" id -un) with umask 077 and proved"

# As this user: git works only in a repository of theirs. The checker and
# the table are the released commit's.
chown -R "$(id -u):$(id -g)" "$work/nettell"
git -C "$work/nettell" checkout -q "$released"
/usr/bin/python3 tests/check_release_test.py "$dist" "$work/rebuilt" "$released" "$work/nettell" \
  "$work/key-public.asc"
git -C "$work/nettell" checkout -q -
# Its repositories, as apt, dnf and zypper use them, then those of a newer
# release served in its place (root only).
if [ "$(id -u)" -eq 0 ]; then
  "$work/nettell/scripts/release" --sign "$work/key.asc" --url "file://$work/served/" -o "$work/newer" \
    >"$work/newer.log" 2>&1 || { cat "$work/newer.log"; echo "FAIL: the newer release"; exit 1; }
  bash tests/repositories_test.sh "$dist" "$work/newer" "$work/served"
fi
# The refusals, of the whole table, whose every toolchain they check.
git -C "$work/nettell" checkout -q "$released~1"

# refused WHAT SAID FOLDER COMMAND...: the command fails at once, says SAID
# on standard error and nothing on standard output, and FOLDER is as it was
# (or still is not there).
said=$work/said
mkdir "$said"
snapshot() {  # snapshot FOLDER: each entry's path, size and mode, and each file's sum
  [ -e "$1" ] || return 0
  (cd "$(dirname "$1")" && find "$(basename "$1")" -printf '%p %s %m\n' | sort &&
    find "$(basename "$1")" -type f -exec sha256sum {} + | sort)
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
echo "my notes" >"$work/mine/notes.txt"
refused "into a folder that is not empty" "not a new or empty folder" "$work/mine" "$release" -o "$work/mine"
refused "into a folder named by NETTELL_DIST" "not a new or empty folder" "$work/mine" \
  env NETTELL_DIST="$work/mine" "$release"
refused "into an earlier release" "not a new or empty folder" "$dist" "$release" -o "$dist"
refused "into a file" "not a new or empty folder" "$work/mine/notes.txt" "$release" -o "$work/mine/notes.txt"
refused "of a commit that does not exist" "a folder goes after -o" "$work/out-folder" "$release" "$work/out-folder"
refused "with an option it does not know" "unknown option --deb" "$work/out-folder" "$release" --deb
refused "of two commits" "one commit at a time" "$work/out-folder" "$release" HEAD HEAD~1
refused "into a folder with no name" "wants a folder" "$work/empty-name" "$release" -o ""
refused "into --output= with no name" "wants a folder" "$work/empty-name" "$release" --output=
refused "with SOURCE_DATE_EPOCH set" "SOURCE_DATE_EPOCH is set" "$work/epoch" \
  env SOURCE_DATE_EPOCH=1700000000 "$release" -o "$work/epoch"
echo "local change" >>"$work/nettell/README.md"
refused "of a changed work tree" "uncommitted changes" "$work/changed" "$release" -o "$work/changed"
git -C "$work/nettell" checkout -q README.md

# QEMU not installed, as dpkg-query says: a release told to empty an
# earlier one stops at the missing toolchain, and leaves it as it was.
mkdir "$work/no-qemu"
printf '#!/bin/sh\n%s "$@" | grep -v " qemu-user-static "\n' \
  "$(command -v dpkg-query)" >"$work/no-qemu/dpkg-query"
chmod +x "$work/no-qemu/dpkg-query"
refused "without QEMU, --clean into an earlier release" "missing Debian packages.*qemu-user-static" "$dist" \
  env PATH="$work/no-qemu:$PATH" "$release" --clean -o "$dist"
# The C library unpacked where the CPU's cannot be installed, whose data
# gives a package its dependencies, hidden under an empty folder in a mount
# namespace of its own (root only, as CI runs).
downloads=$(dirname "$(scripts/install-dependencies --unpacked any)")
if [ "$(id -u)" -eq 0 ] && compgen -G "$downloads/libc6-*" >/dev/null; then
  mkdir "$work/no-downloads"
  refused "without the unpacked C library" "missing Debian packages.*libc6:" "$work/new" \
    unshare -m sh -c 'mount --bind "$1" "$2" && exec "$0" -o "$3"' \
    "$release" "$work/no-downloads" "$downloads" "$work/new"
fi

help=$("$release" --help) && grep -q -- "--clean" <<<"$help" || { echo "FAIL: no --help"; exit 1; }
echo "release --help: ok"
