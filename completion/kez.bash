# bash completion for kez
_kez() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'tag next last sort' -- "$cur"))
    return
  fi
  case ${COMP_WORDS[1]} in
    tag)
      # The word after a date option is its value: offer nothing there.
      case ${COMP_WORDS[COMP_CWORD - 1]} in
        -d | --date) COMPREPLY=() ;;
        *) COMPREPLY=($(compgen -W '--date -d --invert -i' -- "$cur")) ;;
      esac
      ;;
    *) COMPREPLY=() ;;
  esac
}
complete -F _kez kez
