# Bash completion for paksmith: options and QUIET before the command word, the
# command words, then pak files (.pak) or definition files (.dat) and
# directories as the command takes them (CHECK takes both). Installed as
# share/bash-completion/completions/paksmith; or source this file.

# Offers, for the word $1, directories and the files ending in "." and one
# of the further arguments (case ignored), or every file when there is none.
_paksmith_files() {
  local cur=$1 extension pattern c letter
  shift
  compopt -o filenames 2>/dev/null
  if (($# == 0)); then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(
    compgen -d -- "$cur"
    for extension; do
      pattern=""
      for ((c = 0; c < ${#extension}; c++)); do
        letter=${extension:c:1}
        pattern+="[${letter,,}${letter^^}]"
      done
      compgen -f -X "!*.$pattern" -- "$cur"
    done
  )
}

_paksmith() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local options="--help -h --version --stats --max-sheet-mib --werror --jobs -j --fields --show-tile --cache-dir --no-cache --cache-size --format --color --ignore --quiet -q --depfile --depfile-format --force"
  local value_options=" --depfile --depfile-format --cache-dir --jobs -j --show-tile --cache-size --max-sheet-mib --format --color --ignore "
  local commands="CAPABILITIES PAK LIST DUMP MERGE EXTRACT CHECK SHOW SCHEMA DECOMPILE LSP"
  local i=1 v word quiet="" command="" position=0 wants_value=""

  # Options first, then an optional QUIET, then the command and its arguments.
  # Bash splits "--name=value" into "--name", "=" and "value".
  while ((i < COMP_CWORD)); do
    word=${COMP_WORDS[i]}
    if [[ -n $command ]]; then
      ((position++))
    elif [[ -z $quiet && $word == -* ]]; then
      if [[ $value_options == *" $word "* ]]; then
        v=$((i + 1))
        [[ ${COMP_WORDS[v]} == "=" ]] && ((v++))
        ((v >= COMP_CWORD)) && wants_value=$word
        i=$v
      fi
    elif [[ -z $quiet && ${word^^} == QUIET ]]; then
      quiet=1
    else
      command=${word^^}
    fi
    ((i++))
  done
  [[ $cur == "=" ]] && cur=""

  if [[ $wants_value == --depfile ]]; then
    _paksmith_files "$cur"
  elif [[ $wants_value == --depfile-format ]]; then
    mapfile -t COMPREPLY < <(compgen -W "make ninja" -- "$cur")
  elif [[ $wants_value == --cache-dir ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  elif [[ -n $wants_value ]]; then
    COMPREPLY=()
  elif [[ -z $command ]]; then
    local words="QUIET $commands"
    [[ -n $quiet ]] && words=$commands
    [[ -z $quiet && $cur == -* ]] && words=$options
    # Command words ignore case; offer them in the case being typed.
    [[ $cur == [a-z]* ]] && words=${words,,}
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
  else
    case $command in
      PAK*) if ((position == 0)); then _paksmith_files "$cur" pak; else _paksmith_files "$cur" dat; fi ;;
      CHECK*) _paksmith_files "$cur" dat pak ;;
      LIST | DUMP | MERGE | EXTRACT | SHOW | DECOMPILE*) _paksmith_files "$cur" pak ;;
      *) COMPREPLY=() ;;
    esac
  fi
}

complete -F _paksmith paksmith
