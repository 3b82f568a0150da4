#!/usr/bin/env bash
# The bash completion of velmar-harvest, run against the built program: which words it
# offers after each command line.
#   completion_test.sh COMPLETION_SCRIPT PROGRAM
set -uo pipefail
script=$1
program=$(realpath "$2")
# shellcheck source=/dev/null
source "$script"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pictures"
touch "$scratch/web.txt"
cd "$scratch" || exit 1

failures=0
# expect NAME WANT WORD...: completes the last WORD of the command line `program WORD...`
# and compares the offered words, sorted and joined by blanks, with WANT.
expect() {
  local name=$1 want=$2
  shift 2
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velmar_harvest
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$want" ]]; then
    echo "FAIL $name: want '$want', got '$got'"
    failures=$((failures + 1))
  fi
}

expect "an option from its start" "--mode" --mo
expect "options sharing a start" "--caption --caption-colour --caption-on --caption-opacity --caption-position --caption-size" --ca
expect "shop presets" "amazon mercadolibre original ozon shopee" --preset ""
expect "the version option" "--version" --vers
expect "every option offers itself" "--help" --he
expect "mode values" "all desc main video" --mode ""
expect "mode value from its start" "desc" --mode d
expect "mode value after =" "main" --mode = ma
expect "mode values right after =" "all desc main video" --mode =
expect "browser uses" "always auto never visible" --browser ""
expect "caption positions" "bottom middle top" --caption-position ""
expect "a logo is a file" "pictures web.txt" --logo ""
expect "a job list is a file" "pictures web.txt" --list ""
expect "the save folder is a folder" "pictures" --out ""
expect "free text offers nothing" "" --caption ""
expect "the event stream is a file" "pictures web.txt" --events ""
expect "a switch takes no value: options follow" "--list --listing" --legacy --li
expect "after a value, options again" "--out" --mode all --ou
expect "not an option" "" --nothing-like-this

# Every option in the program's help is offered from "--".
COMP_WORDS=("$program" --)
COMP_CWORD=1
_velmar_harvest
# The offered words go to grep as a here-string, not through a pipe: grep -q leaves at
# the first match, and under pipefail the writer's broken pipe would fail the check
# whenever grep left before the whole list was written.
offered=$(printf '%s\n' "${COMPREPLY[@]}")
for option in $("$program" --help | grep -oE '^[[:space:]]+--[a-z][a-z-]*'); do
  if ! grep -qx -- "$option" <<<"$offered"; then
    echo "FAIL $option in the help is not offered"
    failures=$((failures + 1))
  fi
done

[[ $failures -eq 0 ]] && echo "completion: all cases pass"
exit $((failures > 0))
