#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The repositories of signed releases, as a user adds them: OLD, a release
# that ships this machine's .deb and RPM, then NEW, a release of a newer
# version, each signed with one throwaway key and made for the URL
# file://SERVED/, served from that folder, NEW in OLD's place. In a
# namespace of its own with no network, and over empty folders where apt
# keeps its sources, keys and lists (the machine's own stay as they are):
# - the README's lines check SHA256SUMS.asc, and refuse SHA256SUMS changed;
# - apt, set up by the README's lines, installs nettell, which answers
#   localhost; then upgrades it to the newer release;
# - dnf (into a root of its own, from the README's .repo line) and zypper
#   (its addrepo line) read the RPM repository, check repomd.xml's
#   signature, see the newer version, and fetch an RPM that passes rpm -K;
# - each client refuses the repository with a damaged index, and with one
#   signed by another key.
# Root only; tests/release_test.sh runs it on its release and a newer one.
#   repositories_test.sh OLD NEW SERVED
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "skipped: root only"; exit 77; }
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp -a "$1" "$work/old"
cp -a "$2" "$work/new"
served=$3
url=file://$served/
new_version=$(sed -n 's/^nettell-\([0-9.]*\)\.tar\.gz$/\1/p' <<<"$(ls "$work/new")")
# Another key, for the signatures the clients must refuse.
mkdir -m 700 "$work/other-gnupg"
GNUPGHOME=$work/other-gnupg gpg --batch --quiet --passphrase '' \
  --quick-gen-key "nettell other test <other@nettell.invalid>" ed25519 sign never 2>/dev/null
serve() { rm -rf "$served" && cp -a "$work/$1" "$served"; }

# The README's lines for each client: its Install section's, with the URL
# the release is served at and without sudo.
download=$(sed -n 's/^download //p' "$root/packaging/packages.txt")
readme() {  # readme PATTERN: the README's command lines that match it
  sed -n '/^## Install$/,/^## /{s/^    //p}' "$root/README.md" | grep -E -- "$1" |
    sed -e "s|$download|$url|g" -e 's/sudo //g'
}
apt_lines=$(readme "keyrings|sources.list.d|apt update")
# Of the others, what adds the repository, not the install after it.
dnf_line=$(readme "yum.repos.d" | sed 's/ &&.*//')
zypper_line=$(readme "zypper addrepo" | sed 's/ &&.*//')
[ "$(wc -l <<<"$apt_lines")" -eq 3 ] && [ -n "$dnf_line" ] && [ -n "$zypper_line" ] ||
  { echo "FAIL: the README's Install section lacks a client's lines"; exit 1; }

# The README's lines that check SHA256SUMS.asc, then the files, in the
# folder a user downloaded: they pass, and refuse SHA256SUMS changed.
verify=$(sed -n '/^### The key$/,/^### /{s/^    //p}' "$root/README.md")
[ -n "$verify" ] || { echo "FAIL: the README says not how to check SHA256SUMS.asc"; exit 1; }
serve old
(cd "$served" && sh -ec "$verify") >"$work/said" 2>&1 || { cat "$work/said"; echo "FAIL: $verify"; exit 1; }
sed -i '1s/^./0/' "$served/SHA256SUMS"
if (cd "$served" && sh -ec "$verify") >"$work/said" 2>&1; then echo "FAIL: a changed SHA256SUMS passed"; exit 1; fi
echo "the README's lines check SHA256SUMS.asc, and refuse SHA256SUMS changed"

# Inside: its own mounts and no network.
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
work=$1 apt_lines=$2 dnf_line=$3 zypper_line=$4 served=$5 new_version=$6
serve() { rm -rf "$served" && cp -a "$work/$1" "$served"; }
for folder in /etc/apt/sources.list.d /etc/apt/keyrings /var/lib/apt/lists /var/cache/apt /var/lib/man-db; do
  mkdir -p "$work/apt$folder" "$folder"
  mount --bind "$work/apt$folder" "$folder"
done
mkdir -p /var/lib/apt/lists/partial /var/cache/apt/archives/partial
[ ! -e /etc/apt/sources.list ] || mount --bind /dev/null /etc/apt/sources.list
expected=$'\r\r\nlocalhost -> 127.0.0.1 (1 address)\r\r\n'
fail() { echo "FAIL: $*"; dpkg -r nettell >/dev/null 2>&1 || true; exit 1; }
installed() { dpkg-query -W -f='${Version}' nettell 2>/dev/null; }
[ -z "$(installed)" ] || fail "nettell is installed here already"

serve old
sh -ec "$apt_lines" >"$work/said" 2>&1 || { cat "$work/said"; fail "the README's apt lines"; }
old_version=$(sed -n 's/^nettell-\([0-9.]*\)\.tar\.gz$/\1/p' <<<"$(ls "$work/old")")
[ "$(installed)" = "$old_version" ] && [ "$(nettell localhost | od -c)" = "$(printf %s "$expected" | od -c)" ] ||
  fail "apt installed $(installed), which answers otherwise"
echo "apt: the README's lines install nettell $old_version, which answers localhost"
serve new
apt-get update -qq >"$work/said" 2>&1 && apt-get install -y -qq --only-upgrade nettell >>"$work/said" 2>&1 ||
  { cat "$work/said"; fail "apt's upgrade"; }
[ "$(installed)" = "$new_version" ] || fail "apt upgraded nettell to $(installed), not $new_version"
echo "apt: upgrades it to $new_version"
dpkg -r nettell >/dev/null 2>&1

# refused CLIENT DAMAGE COMMAND...: with the newer release damaged so, the
# client's command fails.
refused() {
  local client=$1 damage=$2
  shift 2
  serve new
  case $damage in
    "a damaged Packages") # both forms, as apt may fetch either
      sed -i 's/^Size: /Size: 1/' "$served/Packages" && gzip -9nc "$served/Packages" >"$served/Packages.gz" ;;
    "Release signed by another key")
      GNUPGHOME=$work/other-gnupg gpg --batch --yes --quiet --clearsign -o "$served/InRelease" "$served/Release" ;;
    "a damaged repomd.xml") sed -i 's|<revision>|<revision>1|' "$served/repodata/repomd.xml" ;;
    "repomd.xml signed by another key")
      GNUPGHOME=$work/other-gnupg gpg --batch --yes --quiet --armor --detach-sign \
        -o "$served/repodata/repomd.xml.asc" "$served/repodata/repomd.xml" ;;
  esac
  if "$@" >"$work/said" 2>&1; then cat "$work/said"; fail "$client took $damage"; fi
  echo "$client: refuses $damage"
}
for damage in "a damaged Packages" "Release signed by another key"; do
  rm -rf /var/lib/apt/lists/* && mkdir /var/lib/apt/lists/partial
  refused apt "$damage" apt-get update -qq
done

# dnf, into a root of its own, as the README's line sets it up.
dnf=(dnf -y -q --installroot "$work/dnf" --releasever 39 --setopt "reposdir=$work/dnf/etc/yum.repos.d"
  --setopt "cachedir=$work/dnf-cache")
mkdir -p "$work/dnf/etc/yum.repos.d"
serve new
sh -ec "${dnf_line//\/etc\/yum.repos.d/$work/dnf/etc/yum.repos.d}" || fail "the README's dnf line"
"${dnf[@]}" list --available nettell >"$work/said" 2>&1 && grep -q "^nettell.x86_64 *$new_version-1 " "$work/said" ||
  { cat "$work/said"; fail "dnf does not see nettell $new_version"; }
# Where dnf fetches it from (its own download command is a plugin that
# Debian's zypper cannot live beside).
fetched=$("${dnf[@]}" repoquery --location nettell 2>"$work/said") && [ -n "$fetched" ] ||
  { cat "$work/said"; fail "dnf names no RPM to fetch"; }
# zypper, into another, as the README's line adds the repository.
zypper=(zypper --non-interactive --quiet --root "$work/zypper" --gpg-auto-import-keys)
"${zypper[@]}" ${zypper_line#zypper } >"$work/said" 2>&1 || { cat "$work/said"; fail "the README's zypper line"; }
"${zypper[@]}" refresh >"$work/said" 2>&1 && "${zypper[@]}" info nettell >"$work/said" 2>&1 &&
  grep -q "^Version *: $new_version-1$" "$work/said" ||
  { cat "$work/said"; fail "zypper does not see nettell $new_version"; }
"${zypper[@]}" download nettell >"$work/said" 2>&1 || { cat "$work/said"; fail "zypper's download"; }
rpmkeys --dbpath "$work/rpmdb" --import "$served/KEYS"
for rpm in "${fetched#file://}" \
  "$(find "$work/zypper/var/cache/zypp/packages" -name "nettell-$new_version-1.x86_64.rpm")"; do
  [[ $(rpmkeys --dbpath "$work/rpmdb" -K "$rpm") == *": digests signatures OK" ]] || fail "rpm -K of $rpm"
done
echo "dnf and zypper: see nettell $new_version, and fetch an RPM that rpm -K finds signed"
for damage in "a damaged repomd.xml" "repomd.xml signed by another key"; do
  refused dnf "$damage" "${dnf[@]}" --refresh list --available nettell
  refused zypper "$damage" "${zypper[@]}" refresh --force
done
INSIDE
unshare -m -n bash "$work/inside.sh" "$work" "$apt_lines" "$dnf_line" "$zypper_line" "$served" \
  "$new_version"
