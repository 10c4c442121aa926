# Bash completion for the kivo utilities, installed under each program's
# name: parameter names (NAME=), yes/no values, and by field the files it
# takes: tables (*.dbf in any case) or SDF text files. The comma form is
# completed too: the item after the last comma is the one being typed.

# The program's fields in order, each NAME:kind (table, text, option, batch).
_kivo_fields() {
  case $1 in
    kivoload) echo "SOURCE-SDF:text TARGET-DBF:table ZAP:option BATCH:batch" ;;
    kivosdf) echo "SOURCE-DBF:table TARGET-SDF:text APPEND:option BATCH:batch" ;;
    kivoapnd) echo "SOURCE-DBF:table TARGET-DBF:table ZAP:option BATCH:batch" ;;
    kivopack) echo "SOURCE-DBF:table BATCH:batch" ;;
    kivozap) echo ":table" ;;
  esac
}

# Candidates for one value of a kind, each with the prefix put before it.
_kivo_values() {
  local kind=$1 cur=$2 prefix=$3 item
  local -a found=()
  case $kind in
    option) found=(Y N) ;;
    batch) found=(TRUE FALSE) ;;
    table | text)
      while IFS= read -r item; do
        if [ -d "$item" ]; then
          found+=("$item/")
        elif [ "$kind" = text ]; then
          found+=("$item")
        else
          case ${item,,} in *.dbf) found+=("$item") ;; esac
        fi
      done < <(compgen -f -- "$cur")
      ;;
  esac
  for item in "${found[@]}"; do
    # Values offered in upper case match what was typed in either case.
    if [ "$kind" = option ] || [ "$kind" = batch ]; then
      [[ ${item,,} == "${cur,,}"* ]] || continue
    fi
    COMPREPLY+=("$prefix$item")
  done
}

_kivo() {
  local program=${1##*/} cword=$COMP_CWORD
  local cur=${COMP_WORDS[cword]} key="" prefix="" field
  COMPREPLY=()
  local -a fields
  read -r -a fields <<<"$(_kivo_fields "$program")"
  [ ${#fields[@]} -gt 0 ] || return 0

  # "NAME=value": bash may have split it at "=" (NAME, =, value), or not.
  if [ "$cur" = "=" ]; then
    key=${COMP_WORDS[cword - 1]}
    cur=""
  elif [ "$cword" -ge 2 ] && [ "${COMP_WORDS[cword - 1]}" = "=" ]; then
    key=${COMP_WORDS[cword - 2]}
  elif [[ $cur == *=* ]]; then
    key=${cur%%=*}
    prefix="$key="
    cur=${cur#*=}
  fi

  if [ -n "$key" ]; then
    for field in "${fields[@]}"; do
      if [ "${field%%:*}" = "${key^^}" ]; then
        _kivo_values "${field#*:}" "$cur" "$prefix"
        break
      fi
    done
  else
    if [[ $cur == -* ]] && [ "$cword" -eq 1 ]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
      return 0
    fi
    # Which field by position: the words before this one, and in the comma
    # form the items before the last comma of this word.
    local position=0 i
    for ((i = 1; i < cword; i++)); do
      [ "${COMP_WORDS[i]}" = "=" ] || [ "${COMP_WORDS[i + 1]}" = "=" ] || [ "${COMP_WORDS[i - 1]}" = "=" ] ||
        position=$((position + 1))
    done
    if [[ $cur == *,* ]]; then
      local before=${cur%,*}
      prefix="$before,"
      cur=${cur##*,}
      local commas=${before//[^,]/}
      position=$((position + ${#commas} + 1))
    fi
    [ "$program" != kivozap ] || [ "$position" -eq 0 ] || return 0
    if [ "$position" -lt ${#fields[@]} ]; then
      _kivo_values "${fields[position]#*:}" "$cur" "$prefix"
    fi
    # Parameter names, on their own word only.
    if [ -z "$prefix" ] && [ "$program" != kivozap ]; then
      for field in "${fields[@]}"; do
        [[ ${field%%:*} == "${cur^^}"* ]] && COMPREPLY+=("${field%%:*}=")
      done
    fi
  fi
  # A name ending in "=" or "/" goes on being typed.
  local reply
  for reply in "${COMPREPLY[@]}"; do
    case $reply in
      *= | */) compopt -o nospace 2>/dev/null || true; break ;;
    esac
  done
  return 0
}

complete -F _kivo kivoload kivosdf kivoapnd kivopack kivozap
