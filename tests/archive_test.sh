#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the package of the build folder given with cpack, and checks that
# the archive holds each file named after it (paths inside the archive),
# the first folder of which names the archive (NAME.zip or NAME.tar.gz).
# The first file, the program, is unpacked and run on localhost, under
# NETTELL_EMULATOR where that is set: it must answer as the built one does;
# with NETTELL_READ_ONLY=1, for a program that nothing here runs, it is not.
# archive_test.sh BUILD_DIR FILE...
set -euo pipefail
build=$(cd "$1" && pwd)
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -B "$work" >/dev/null)
shopt -s nullglob
archives=("$work"/*.zip "$work"/*.tar.gz)
[ ${#archives[@]} -eq 1 ] || { echo "FAIL: cpack made ${#archives[@]} archives"; exit 1; }
archive=${archives[0]}
top=${1%%/*}
case ${archive##*/} in
  "$top.zip" | "$top.tar.gz") ;;
  *) echo "FAIL: cpack made ${archive##*/}, not $top.zip or $top.tar.gz"; exit 1 ;;
esac
listing=$(cd "$work" && cmake -E tar tf "$archive")
for file in "$@"; do
  grep -qx "$file" <<<"$listing" || { echo "FAIL: $file not in $(basename "$archive"):"; echo "$listing"; exit 1; }
done
if [ "${NETTELL_READ_ONLY:-}" = 1 ]; then
  echo "$(basename "$archive"): ok, its program not run"
  exit 0
fi
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$archive")
emulator=${NETTELL_EMULATOR:-}
program=$work/unpacked/$1
[ "$($emulator "$program" localhost | od -c)" = "$($emulator "$build/$(basename "$program")" localhost | od -c)" ] ||
  { echo "FAIL: $1 from the archive answers differently from the built one"; exit 1; }
echo "$(basename "$archive"): ok"
