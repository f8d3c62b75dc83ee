#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's Install command for the sources, as a user runs it in a fresh
# copy of them: it makes the package for this machine and, as root, installs
# it with apt in a namespace with no network, which must need nothing
# fetched. The installed nettell must answer for localhost as it should.
# Without root the package is made and unpacked, not installed. The static
# archive that another Linux gets is made too (--static), and its program
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/nettell"
git ls-files -z -co --exclude-standard | tar -c --null -T - | tar -x -C "$work/nettell"

# Its refusals, before anything is built: (status, what it says, arguments).
while IFS='|' read -r status said arguments; do
  # shellcheck disable=SC2086 # the arguments, a word each
  NETTELL_MUSL_DIR=$work/no-musl "$work/nettell/scripts/package" $arguments >"$work/out" 2>"$work/err" &&
    got=0 || got=$?
  if [ "$got" != "$status" ] || [ -s "$work/out" ] || [ "$(tail -n 1 "$work/err")" != "package: $said" ] ||
    [ -e "$work/nettell/build-package" ] || [ -e "$work/nettell/build-package-static" ]; then
    echo "FAIL: scripts/package $arguments: status $got, said:"; cat "$work/out" "$work/err"; exit 1
  fi
  echo "scripts/package $arguments: refused, status $status"
done <<TABLE
2|unknown argument --deb (scripts/package --help)|--deb
2|-o wants a folder|-o
1|$work/none is not a folder|-o $work/none
1|no musl here ($work/no-musl/musl-gcc.specs): install your system's musl-gcc (on Debian: musl-tools), and name its folder in NETTELL_MUSL_DIR|--static
TABLE

# The Install section's line that installs what scripts/package makes, with
# apt, as far as its comment.
line=$(sed -n '/^## Install$/,/^## /{s/^    //p}' README.md | grep -F 'apt install "$(scripts/package)"' |
  sed 's/ *#.*//')
[ -n "$line" ] || { echo "FAIL: the Install section installs no scripts/package with apt"; exit 1; }
expected=$'\r\r\nlocalhost -> 127.0.0.1 (1 address)\r\r\n'
answers() {  # answers PROGRAM: its report for localhost, as od shows bytes
  "$1" localhost | od -c
}

# The static archive, on any Linux: the README's line, as written but for
# /usr/local, made and unpacked; its program alone runs.
static=$(grep -F 'scripts/package --static)' README.md | sed -e 's/^ *sudo //')
[ -n "$static" ] || { echo "FAIL: no line in the README unpacks scripts/package --static"; exit 1; }
if [ -f "/usr/lib/$(uname -m)-linux-musl/musl-gcc.specs" ]; then
  mkdir "$work/static"
  (cd "$work/nettell" && eval "${static// \/usr\/local / $work/static }") 2>"$work/said" ||
    { cat "$work/said"; echo "FAIL: the README's line failed: $static"; exit 1; }
  [ "$(answers "$work/static/bin/nettell")" = "$(printf %s "$expected" | od -c)" ] &&
    [ -z "$(readelf -l "$work/static/bin/nettell" | grep INTERP)" ] ||
    { echo "FAIL: scripts/package --static made no static program that answers"; exit 1; }
  echo "the README's scripts/package --static line: its program static: ok"
elif [ "${CI:-}" = true ]; then
  echo "FAIL: no musl here for scripts/package --static"; exit 1
fi

# The RPM, as an RPM system's scripts/package makes it (--rpm here, where
# rpm is installed): installed into a scratch root with a database of its
# own, its program run, removed.
if ! grep -q -F 'dnf install "$(scripts/package)"' <<<"$(sed -n '/^## Install$/,/^## /p' README.md)"; then
  echo "FAIL: no dnf line in the README installs what scripts/package makes"; exit 1
elif command -v rpmbuild >/dev/null; then
  made=$(cd "$work/nettell" && scripts/package --rpm -o "$work" 2>"$work/said") ||
    { cat "$work/said"; echo "FAIL: scripts/package --rpm"; exit 1; }
  [[ $made == "$work/nettell-$(scripts/platforms.py version)-1.$(uname -m).rpm" ]] ||
    { echo "FAIL: scripts/package --rpm made $made"; exit 1; }
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(unshare -r)
  rpm=("${as_root[@]}" rpm --root "$work/rpm-root" --dbpath /var/lib/rpm)
  "${rpm[@]}" --initdb && "${rpm[@]}" -i --nodeps "$made" 2>/dev/null &&
    [ "$(answers "$work/rpm-root/usr/bin/nettell")" = "$(printf %s "$expected" | od -c)" ] &&
    "${rpm[@]}" -e nettell 2>/dev/null && [ ! -e "$work/rpm-root/usr/bin/nettell" ] ||
    { echo "FAIL: scripts/package --rpm's package, installed and removed with rpm"; exit 1; }
  echo "scripts/package --rpm: its package installed with rpm, run, removed: ok"
elif [ "${CI:-}" = true ]; then
  echo "FAIL: no rpmbuild here for scripts/package --rpm"; exit 1
fi

if [ "$(id -u)" -ne 0 ] || [ "${CI:-}" != true ]; then
  # Not on this machine: the package is made, unpacked and run.
  deb=$(cd "$work/nettell" && scripts/package -o "$work")
  dpkg-deb -x "$deb" "$work/root"
  [ "$(answers "$work/root/usr/bin/nettell")" = "$(printf %s "$expected" | od -c)" ] ||
    { echo "FAIL: the package's nettell answers differently"; exit 1; }
  echo "the README's package, made and unpacked: ok (installed on the machine only as root under CI)"
  exit 0
fi

dpkg-query -W nettell >/dev/null 2>&1 && { echo "FAIL: nettell is installed here already"; exit 1; }
# man-db's trigger rebuilds the index of every manual at each install and
# removal, 4 seconds each: under an empty folder over its switch,
# /var/lib/man-db/auto-update, it leaves the index as it was.
mkdir -p "$work/no-man-db"
removed() {
  unshare -m sh -c 'mount --bind "$0" /var/lib/man-db && exec dpkg -r nettell' "$work/no-man-db" \
    >"$work/removed" 2>&1 || { cat "$work/removed"; echo "FAIL: dpkg -r nettell"; return 1; }
}
trap 'removed 2>/dev/null; rm -rf "$work"' EXIT
# Nor does apt know the archive's packages: empty folders over its lists
# and its cache, in a mount namespace of its own, leave it what dpkg has
# installed (and reading the lists of every CPU added took it 15 seconds).
mkdir -p "$work/apt/lists" "$work/apt/cache/archives/partial"
started=$(date +%s)
(cd "$work/nettell" && unshare -n -m sh -c 'mount --bind "$1/lists" /var/lib/apt/lists &&
  mount --bind "$1/cache" /var/cache/apt && mount --bind "$1/../no-man-db" /var/lib/man-db &&
  exec sh -c "$2"' sh "$work/apt" "${line//sudo /}" </dev/null) >"$work/said" 2>&1 ||
  { cat "$work/said"; echo "FAIL: the README's command, with no network: $line"; exit 1; }
echo "the README's command, with no network: $(($(date +%s) - started)) s"
[ "$(answers /usr/bin/nettell)" = "$(printf %s "$expected" | od -c)" ] ||
  { echo "FAIL: the installed nettell answers differently"; exit 1; }
[ -f /usr/share/bash-completion/completions/nettell ] && [ -f /usr/share/man/man1/nettell.1.gz ] ||
  { echo "FAIL: the completion or the manual is not installed"; exit 1; }
# Suggested, not recommended: where bash-completion is installed, as under
# CI, it loads nettell's completion when the name is first completed.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  loaded=$(bash -c '. /usr/share/bash-completion/bash_completion && _completion_loader nettell; complete -p nettell')
  [ "$loaded" = "complete -F _nettell nettell" ] ||
    { echo "FAIL: bash-completion does not load nettell's completion: $loaded"; exit 1; }
  echo "bash-completion loads the installed completion: ok"
elif [ "${CI:-}" = true ]; then
  echo "FAIL: bash-completion is not installed"; exit 1
fi
removed
echo "the README's package, installed with apt and no network: ok"
