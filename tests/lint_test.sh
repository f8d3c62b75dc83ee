#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lint checks, one a call: lint_test.sh format | shell | tidy BUILD_DIR | man
set -euo pipefail
cd "$(dirname "$0")/.."

sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- '*.cc' '*.c' '*.h'
  else
    find src tests cmake -name '*.cc' -o -name '*.c' -o -name '*.h'
  fi
}

case "$1" in
  format)
    sources | xargs clang-format --dry-run -Werror
    echo "format: clean"
    ;;
  shell)
    # Every shell script of the tree, as its first line names it.
    git ls-files -z | xargs -0 awk 'FNR == 1 && /^#!.*[\/ ](ba)?sh$/ { print FILENAME } { nextfile }' |
      xargs shellcheck -S warning
    echo "shell: clean"
    ;;
  tidy)
    # Every source of ours that this build compiles, as its compile database
    # lists them (the fuzz targets and the Windows parts are not in an
    # ordinary build's): each variant of src/, whose code differs between
    # them, and one compile of each test, whose code does not. A unit that
    # joins sources (a unity build's) stands for each of them, tidied alone.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    /usr/bin/python3 - "$2" "$work" <<'FILTER' | xargs -P "$(nproc)" -n 1 clang-tidy -p "$work" --quiet
import json, os, re, sys
root, kept, seen = os.getcwd() + "/", [], set()
def sources(entry):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if not re.search(r"/Unity/unity_[0-9]+_cxx\.cxx$", path):
        return [(path, entry)]
    joined = re.findall(r'^#include "([^"]+)"$', open(path).read(), re.M)
    return [(p, dict(entry, file=p, command=entry["command"].replace(path, p))) for p in joined]
for path, entry in (s for e in json.load(open(sys.argv[1] + "/compile_commands.json")) for s in sources(e)):
    if path.startswith(root) and "/_deps/" not in path and (path.startswith(root + "src/") or path not in seen):
        seen.add(path)
        kept.append(entry)
json.dump(kept, open(sys.argv[2] + "/compile_commands.json", "w"))
print("\n".join(sorted(path[len(root):] for path in seen)))
FILTER
    echo "tidy: clean"
    ;;
  man)
    mandoc -Tlint -Wwarning man/nettell.1
    warnings=$(groff -ww -z -mandoc man/nettell.1 2>&1)
    if [ -n "$warnings" ]; then
      echo "$warnings"
      exit 1
    fi
    # Its header and footer name nettell, and the footer the version that
    # CMakeLists.txt gives, which the build writes after each "nettell" of
    # .Os and groff's volume string, as each formatter shows them; groff's
    # header names the version too, where it would say BSD.
    version=$(scripts/platforms.py version)
    built=$(mktemp)
    trap 'rm -f "$built"' EXIT
    sed -E "s/^(\.Os|\.ds doc-volume-operating-system) nettell$/\1 nettell $version/" man/nettell.1 >"$built"
    for formatter in "mandoc -Tascii" "groff -mandoc -Tascii"; do
      page=$($formatter "$built" | col -bx | grep -v '^$')
      header=$(head -n 1 <<<"$page") footer=$(tail -n 1 <<<"$page")
      if ! grep -q "^NETTELL(1) .*NETTELL(1)$" <<<"$header" || grep -q BSD <<<"$header $footer" ||
        ! grep -q "^nettell $version .* nettell $version$" <<<"$footer" ||
        { [[ $formatter == groff* ]] && ! grep -q " nettell $version General Commands Manual " <<<"$header"; }; then
        echo "FAIL: $formatter heads the manual '$header' and foots it '$footer', for nettell $version"
        exit 1
      fi
    done
    echo "man: clean"
    ;;
  *)
    echo "usage: lint_test.sh format | shell | tidy BUILD_DIR | man" >&2
    exit 2
    ;;
esac
