#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-dependencies against stand-ins for dpkg, dpkg-query,
# apt-cache and apt-get, which say what is installed and what the archive
# holds, and record what they are asked: a CPU's C library installs where
# its version is this machine's, and is downloaded where it is not, its
# other libraries then left out; apt's own words where it fails; and, not
# as root, only what is missing. Root only, as CI runs it: the folder of
# downloads is an empty one, mounted over the folder that holds them (as
# install-dependencies --unpacked names it) in a mount namespace of its own.
set -uo pipefail
[ "$(id -u)" -eq 0 ] || { echo "skipped: root only"; exit 77; }
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$root/scripts/install-dependencies" "$root/scripts/platforms.py" "$work/tree/scripts/"
ln -s "$root/cmake" "$work/tree/cmake"  # the toolchain files the table names
ln -s "$root/packaging" "$work/tree/packaging"  # the kinds of package it ships
cat >"$work/tree/platforms.txt" <<'TABLE'
# name cpu arch machine bits order abi libc os toolchain triplet runs ships seconds packages description
here x86_64 amd64 62 64 little - glibc linux - - - native deb 1 g++,lintian this machine
beside armv7l armhf 40 32 little hard glibc linux debian-cross arm-linux-gnueabihf - qemu-arm deb 1 g++-arm-linux-gnueabihf,libc6:armhf,libstdc++6:armhf one whose C library installs here
behind armv5tel armel 40 32 little soft glibc linux debian-cross arm-linux-gnueabi - qemu-arm deb 1 g++-arm-linux-gnueabi,libc6:armel,libstdc++6:armel one whose C library is a version behind
TABLE
# INSTALLED: "package=version" of what is installed ("package=removed": its
# configuration files alone); CANDIDATES: the archive's "package=version";
# FOREIGN: dpkg's foreign architectures.
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
for entry in $INSTALLED; do
  package=${entry%%=*} status=installed
  [ "${entry#*=}" != removed ] || status=config-files
  case $package in
    *:*) echo "$status ${package%%:*} ${package#*:}" ;;
    *) echo "$status $package amd64" ;;
  esac
done
STANDIN
cat >"$work/bin/apt-cache" <<'STANDIN'
#!/bin/sh
echo "apt-cache $*" >>"$ASKED"
shift
for package; do
  echo "$package:"
  for entry in $CANDIDATES; do [ "${entry%%=*}" = "$package" ] && echo "  Candidate: ${entry#*=}"; done
done
exit 0
STANDIN
cat >"$work/bin/dpkg" <<'STANDIN'
#!/bin/sh
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) printf '%s\n' $FOREIGN ;;
  *) echo "dpkg $*" >>"$ASKED" ;;
esac
STANDIN
cat >"$work/bin/apt-get" <<'STANDIN'
#!/bin/sh
echo "apt-get $*" >>"$ASKED"
case " $* " in *" install "*) [ -z "$APT_FAILS" ] || { echo "E: $APT_FAILS"; exit 100; } ;; esac
case " $* " in *" download "*) touch "libc6_1_${*##*:}.deb" ;; esac
exit 0
STANDIN
cat >"$work/bin/dpkg-deb" <<'STANDIN'
#!/bin/sh
echo "dpkg-deb $*" >>"$ASKED"
mkdir -p "$3"
STANDIN
printf '#!/bin/sh\necho "${UID_IS:-0}"\n' >"$work/bin/id"
chmod +x "$work"/bin/*
export ASKED=$work/asked
unpacked=$("$root/scripts/install-dependencies" --unpacked armel)
downloads=$(dirname "$unpacked")
mkdir -p "$downloads"

failures=0
# check NAME STATUS WANT...: run it; its status, and each WANT (a grep
# pattern; !PATTERN for one that must not match) in what it was asked and said.
check() {
  local name=$1 want_status=$2 status pattern
  shift 2
  : >"$ASKED"
  rm -rf "$work/cache" && mkdir "$work/cache"
  for architecture in $DOWNLOADED; do mkdir "$work/cache/libc6-$architecture"; done
  PATH=$work/bin:$PATH unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh \
    "$work/cache" "$downloads" "$work/tree/scripts/install-dependencies" $ARGUMENTS >"$work/said" 2>&1
  status=$?
  cat "$work/said" >>"$ASKED"
  for pattern; do
    if [ "${pattern#!}" != "$pattern" ]; then grep -q -- "${pattern#!}" "$ASKED" && status=fail
    else grep -q -- "$pattern" "$ASKED" || status=fail; fi
  done
  if [ "$status" != "$want_status" ]; then
    echo "FAIL: $name (status $status):"; sed 's/^/  /' "$ASKED"; failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

export FOREIGN="armhf armel" APT_FAILS="" UID_IS=0 ARGUMENTS="" DOWNLOADED=""
export INSTALLED="libc6=2.36-9+deb12u15 libstdc++6=12.2.0-14"
export CANDIDATES="libc6=2.36-9+deb12u15 libc6:armhf=2.36-9+deb12u15 libc6:armel=2.36-9+deb12u14"
check "a C library beside this machine's installs, one behind is downloaded" 0 \
  "apt-get update" "install .*libc6:armhf" "install .*libstdc++6:armhf" "download .*libc6:armel" \
  "dpkg-deb -R .*libc6_1_armel.deb $unpacked$" \
  "!install .*libc6:armel" "!libstdc++6:armel"
# Installing armhf's upgrades this machine's C library past armel's.
INSTALLED="libc6=2.36-9+deb12u14" check "beside the version apt would give, not the one here" 0 \
  "install .*libc6:armhf" "download .*libc6:armel" "!install .*libc6:armel"
INSTALLED="$INSTALLED g++=1 lintian=1 g++-arm-linux-gnueabihf=1 g++-arm-linux-gnueabi=1 libc6:armhf=1 libstdc++6:armhf=1"
check "all there but the download" 0 "download .*libc6:armel" "!apt-get install"
INSTALLED="$INSTALLED libc6:armel=1 libstdc++6:armel=1" check "nothing missing: apt not asked" 0 \
  "!apt-get"
INSTALLED="${INSTALLED/lintian=1/} libc6:armel=1 libstdc++6:armel=1" \
  check "one missing: apt's lists brought up to date first" 0 "apt-get update" "install .*lintian"
# A C library downloaded earlier stays so, its libraries left out, and the
# archive is not asked about it: only lintian is missing.
INSTALLED="${INSTALLED/lintian=1/}" DOWNLOADED="armel" check "a download kept, apt-cache not asked" 0 \
  "install .*lintian" "!apt-cache" "!libc6:armel" "!libstdc++6:armel"
APT_FAILS="Unable to correct problems, you have held broken packages." \
  INSTALLED="libc6=2.36-9+deb12u15" check "apt's own words where it fails" 1 \
  "held broken packages" "could not install"
UID_IS=1000 INSTALLED="libc6=2.36-9+deb12u15" check "not root: only what is missing" 1 \
  "missing Debian packages" "lintian" "libc6:armel" "!apt-get install"
FOREIGN="armhf" check "a CPU added to dpkg's first" 0 "dpkg --add-architecture armel"
ARGUMENTS="--check" INSTALLED="libc6=2.36-9+deb12u15" check "--check as root: only what is missing" 1 \
  "missing Debian packages.*lintian libc6:armel libc6:armhf$" "!libstdc++6" "!apt-" "!dpkg-deb"
ARGUMENTS="--check behind" INSTALLED="libc6=2.36-9+deb12u15" check "a preset named: its packages alone" 1 \
  "missing Debian packages.* g++-arm-linux-gnueabi libc6:armel$" "!lintian"
ARGUMENTS="--check here" INSTALLED="libc6=2.36-9+deb12u15 lintian=removed g++:armhf=1" \
  check "removed, or installed for another CPU alone: missing" 1 "missing Debian packages.*: g++ lintian$"
[ $failures -eq 0 ]
