#!/usr/bin/env bash
# Every option the meter's own usage texts name is completed by bash and zsh and described in
# the man page, so that none of the three falls behind the command line.
# Usage: completion_test.sh PATH/TO/sonvale PATH/TO/packaging
set -uo pipefail
sonvale=$1
packaging=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

options() { "$sonvale" "$@" --help | grep -o -- '^  --[a-z-]*' | tr -d ' ' | sort -u; }
meter_options=$(options)
analyze_options=$(options analyze)
tag_options=$(options tag)
[ -n "$meter_options" ] && [ -n "$analyze_options" ] && [ -n "$tag_options" ] || { echo "FAIL: no options in the usage texts"; exit 1; }

# bash: what the completion function offers after "sonvale --" and "sonvale analyze --".
bash_offers() {
  bash -c 'source /usr/share/bash-completion/bash_completion 2>/dev/null
           source "$1"; shift
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _sonvale sonvale "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
           printf "%s\n" "${COMPREPLY[@]}"' _ "$packaging/completions/sonvale" "$@"
}
# zsh: the candidates it lists on a terminal after Tab, read until the cursor goes back up
# over the list to draw the line again (ctest's timeout bounds the wait, not a sleep).
zsh_offers() {
  zsh -f /dev/stdin "$packaging/completions" "$1" <<'ZSH' | tr '\r' '\n' | grep -o -- '--[a-z-]*' | sort -u
zmodload zsh/zpty
zpty z "zsh -f -i"
zpty -w z "fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; PS1=\"%% \"; print ready"
zpty -r z out $'*\nready*'
zpty -w -n z "$2"$'\t'
zpty -r z out '*'$'\e''\[<->A*'"${(b)2}"'*'
zpty -d z
print -r -- "$out"
ZSH
}

offered=$(bash_offers sonvale --)
for o in $meter_options; do grep -qx -- "$o" <<<"$offered" || fail "bash does not complete sonvale $o"; done
offered=$(bash_offers sonvale analyze --)
for o in $analyze_options; do grep -qx -- "$o" <<<"$offered" || fail "bash does not complete sonvale analyze $o"; done
offered=$(bash_offers sonvale tag --)
for o in $tag_options; do grep -qx -- "$o" <<<"$offered" || fail "bash does not complete sonvale tag $o"; done

offered=$(zsh_offers "sonvale --")
for o in $meter_options; do grep -qx -- "$o" <<<"$offered" || fail "zsh does not complete sonvale $o"; done
offered=$(zsh_offers "sonvale analyze --")
for o in $analyze_options; do grep -qx -- "$o" <<<"$offered" || fail "zsh does not complete sonvale analyze $o"; done
offered=$(zsh_offers "sonvale tag --")
for o in $tag_options; do grep -qx -- "$o" <<<"$offered" || fail "zsh does not complete sonvale tag $o"; done

# The man page names each option as roff writes it (\- for each dash).
for o in $meter_options $analyze_options $tag_options; do
  grep -qF -- "${o//-/\\-}" "$packaging/sonvale.1" || fail "the man page does not describe $o"
done
exit $failed
