#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion: options after - or /, host names from the hosts
# database otherwise, each once, and only until a host argument is given.
# Run from any folder; globbing must not touch the words.
set -euo pipefail
source "$(dirname "$0")/../completion/nettell.bash"
cd "$(mktemp -d)"
touch -- -a  # a file that '-?' would match as a pattern

# A hosts database of our own: getent, as the completion calls it, reads
# this in place of the machine's. A name on several lines, and an alias
# that is another line's name.
getent() {
  [ "$1" = hosts ] || return 2
  printf '%s\n' '127.0.0.1       localhost' '10.0.0.1        printer lp' \
    '10.0.0.2        printer' '10.0.0.3        lp printer-b'
}

failures=0
expect() {  # expect WORD... -- EXPECTED...: the completions of the last WORD
  COMP_WORDS=(nettell)
  while [ "$1" != -- ]; do COMP_WORDS+=("$1"); shift; done
  shift
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _nettell
  if [[ "${COMPREPLY[*]}" != "$*" ]]; then
    echo "FAIL: '${COMP_WORDS[*]}' completes to '${COMPREPLY[*]}', expected '$*'"
    failures=$((failures + 1))
  fi
}

expect - -- -v -h '-?'
expect / -- /v /h '/?'
expect -v -- -v
expect /? -- '/?'
expect localh -- localhost
expect p -- printer printer-b
expect l -- localhost lp
expect '' -- localhost printer lp printer-b
expect no-such-host-prefix-zz --
# After options, host names still; after a host argument, options alone.
expect -v '/?' -Help p -- printer printer-b
expect '?' p -- printer printer-b
expect '-?' /H p -- printer printer-b
expect printer p --
expect printer - -- -v -h '-?'
expect /x p --

complete -p nettell | grep -q -- '-F _nettell' || { echo "FAIL: not registered"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "completion: all passed"
exit "$failures"
