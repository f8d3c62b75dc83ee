#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A release of the last commit, made from a clone by a user who is not root,
# with umask 077 (where the test runs as root), and proved by its own
# scripts/check-release, which builds every package again and compares.
# Then check_release_test.py proves it once more, as this user in another
# folder at another time, and sees each damaged copy of it refused.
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
"${as_user[@]}" sh -c 'umask 077 && exec "$@"' sh "$work/nettell/scripts/release" -o "$dist" >"$work/release.log" 2>&1 ||
  { cat "$work/release.log"; echo "FAIL: the release, as $("${as_user[@]}" id -un) with umask 077"; exit 1; }
grep "check-release\|release:" "$work/release.log"
echo "release: $(ls "$dist" | wc -l) files, made as $("${as_user[@]}" id -un) with umask 077 and proved"

python3 tests/check_release_test.py "$dist" "$work/rebuilt"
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
fi

help=$("$release" --help) && grep -q -- "-o, --output FOLDER" <<<"$help" || { echo "FAIL: no --help"; exit 1; }
echo "release --help: ok"
