#!/usr/bin/env bash
# The bash completion script: its syntax, its registration for every
# program, and what it offers for the fields by name, by position and in
# the comma form, in a folder of tables, text files and a subfolder.
#
#   completion.sh COMPLETIONS WORK
set -euo pipefail
completions=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work/sub"
touch "$work/cust.txt" "$work/sales.DBF" "$work/Orders.dbf" "$work/notes.md"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for script in "$completions"/*; do
  bash -n "$script" || fail "$script does not parse"
done
script=$completions/kivo.bash

for program in kivoload kivosdf kivoapnd kivopack kivozap; do
  registered=$(bash -c 'source "$1"; complete -p "$2"' _ "$script" "$program" 2>&1) || true
  [ "$registered" = "complete -F _kivo $program" ] || fail "$program: registered as '$registered'"
done

# What the completion offers for the words given (the last is the one
# being typed), sorted, one a line.
offers() {
  (cd "$work" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _kivo "$1"; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$script" "$@")
}
check() {
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$(printf '%s\n' $expected | sort)" ] || fail "$* offers"$'\n'"$got"$'\n'"instead of"$'\n'"$expected"
}

check "cust.txt notes.md Orders.dbf sales.DBF sub/ SOURCE-SDF= TARGET-DBF= ZAP= BATCH=" kivoload ""
check "Orders.dbf sales.DBF sub/ SOURCE-SDF= TARGET-DBF= ZAP= BATCH=" kivoload cust.txt ""
check "cust.txt,sales.DBF cust.txt,sub/" kivoload "cust.txt,s"
check "cust.txt,sales.DBF,Y cust.txt,sales.DBF,N" kivoload "cust.txt,sales.DBF,"
check "Orders.dbf sales.DBF sub/" kivosdf SOURCE-DBF = ""
check "cust.txt" kivosdf TARGET-SDF = c
check "ZAP=Y ZAP=N" kivoapnd "ZAP="
check "batch=FALSE" kivopack "batch=f"
check "APPEND=" kivosdf "ap"
check "Orders.dbf sales.DBF sub/" kivozap ""
check "" kivozap sales.DBF ""
check "--help --version" kivozap "--"

[ "$failures" -eq 0 ] || exit 1
echo "completion: every program registered, the fields' offers as expected"
