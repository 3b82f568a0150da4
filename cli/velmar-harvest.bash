# bash completion for velmar-harvest. The options are read from the program's own
# --help, so that only options the installed program knows are offered: a help line
# "  --name WORD" takes a value, WORD FILE completes files, DIR folders, and choices
# written "--name a|b|c" in the help complete those words.
_velmar_harvest() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--mode=ma": bash splits the word at "=".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local help
  help=$("${COMP_WORDS[0]}" --help 2>/dev/null) || return 0
  local -a options=()
  local -A takes=()
  local line name word
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]+(--[a-z][a-z-]*)([[:space:]]([A-Z]+))? ]] || continue
    name=${BASH_REMATCH[1]}
    word=${BASH_REMATCH[3]}
    options+=("$name")
    [[ -n $word ]] && takes[$name]=$word
  done <<<"$help"

  COMPREPLY=()
  if [[ -n $prev && -n ${takes[$prev]:-} ]]; then
    local choices
    choices=$(grep -oE -- "$prev [a-z0-9-]+(\|[a-z0-9-]+)+" <<<"$help" | head -n 1)
    if [[ -n $choices ]]; then
      choices=${choices#"$prev "}
      mapfile -t COMPREPLY < <(compgen -W "${choices//|/ }" -- "$cur")
    elif [[ ${takes[$prev]} == FILE ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    elif [[ ${takes[$prev]} == DIR ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
    return 0
  fi
  mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
  return 0
}
complete -F _velmar_harvest velmar-harvest
