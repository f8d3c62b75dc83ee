#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the package of the build folder given with cpack, and checks that
# the archive holds each file named after it (paths inside the archive).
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
listing=$(cd "$work" && cmake -E tar tf "$archive")
for file in "$@"; do
  grep -qx "$file" <<<"$listing" || { echo "FAIL: $file not in $(basename "$archive"):"; echo "$listing"; exit 1; }
done
echo "$(basename "$archive"): ok"
