# SPDX-License-Identifier: MIT
# bash completion for nettell: its options, and host names from the hosts
# database (what `getent hosts` lists; it asks no name server). nettell
# looks up only its first host argument, so host names are offered only
# until one is given; options always.

_nettell() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local -a words
  if [[ $current == [-/]* ]]; then
    words=(-v -h '-?' /v /h '/?')
  elif _nettell_has_host; then
    words=()
  else
    # Every name and alias of every entry, each once, in the order listed.
    mapfile -t words < <(getent hosts 2>/dev/null |
      awk '{ for (i = 2; i <= NF; i++) if (!seen[$i]++) print $i }')
  fi
  COMPREPLY=()
  local word
  for word in "${words[@]}"; do
    if [[ $word == "$current"* ]]; then COMPREPLY+=("$word"); fi
  done
}

# Whether a word before the current one is a host argument: one that is no
# option, as nettell tests them (? /? -? whole; /v -v /h -h by their first
# two characters, in either case).
_nettell_has_host() {
  local i word
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      '?' | '/?' | '-?') ;;
      [-/][vVhH]*) ;;
      *) return 0 ;;
    esac
  done
  return 1
}

complete -F _nettell nettell
