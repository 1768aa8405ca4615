#!/bin/bash
# Runs the bash completion in a real bash and checks what it offers.
set -u
source "$1"

failures=0
# expect "WORDS ON THE LINE" "EXPECTED OFFERS", the last word being completed.
expect() {
  read -r -a COMP_WORDS <<< "$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kez
  local got="${COMPREPLY[*]}"
  if [[ $got != "$2" ]]; then
    printf 'completing [%s]: got [%s], want [%s]\n' "$1" "$got" "$2"
    failures=$((failures + 1))
  fi
}

expect "kez " "tag next last sort"
expect "kez t" "tag"
expect "kez s" "sort"
expect "kez x" ""
expect "kez tag " "--date -d --invert -i"
expect "kez tag --i" "--invert"
expect "kez tag work -" "--date -d --invert -i"
expect "kez tag -d " ""
expect "kez sort " ""
expect "kez last " ""

[[ $(complete -p kez) == "complete -F _kez kez" ]] || { echo "kez is not bound"; failures=$((failures + 1)); }
((failures == 0))
