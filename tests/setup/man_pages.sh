#!/usr/bin/env bash
# Every program of utilities/programs.list has a manual page in man/ that
# groff (and man, where it is installed) renders without a warning, and that
# names each of the program's parameters (from its description.h), so a
# parameter added to a program cannot be left out of its page.
#
#   man_pages.sh SOURCE
set -euo pipefail
src=$1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

pages=0
while read -r dir program; do
  page=$src/man/$program.1
  if [ ! -f "$page" ]; then
    fail "$program has no manual page (man/$program.1)"
    continue
  fi
  pages=$((pages + 1))
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about man/$program.1: $warnings"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l warns about man/$program.1: $warnings"
  fi
  text=$(MANWIDTH=80 groff -man -Tutf8 -rLL=78n "$page" 2>/dev/null | sed 's/.\x08//g')
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^$section\$" <<<"$text" || fail "man/$program.1 has no $section section"
  done
  grep -q "^ *$program - " <<<"$text" || fail "man/$program.1: NAME does not begin with \"$program -\""
  for option in --help --version; do
    grep -q -- "$option" <<<"$text" || fail "man/$program.1 does not tell of $option"
  done
  description=$src/utilities/$dir/description.h
  if [ -f "$description" ]; then
    for param in $(grep -o '\.Param = "[^"]*"' "$description" | cut -d'"' -f2) BATCH; do
      grep -qw -- "$param" <<<"$text" || fail "man/$program.1 does not name the parameter $param"
    done
  fi
done < <(grep -v '^[[:space:]]*\(#\|$\)' "$src/utilities/programs.list")

[ "$failures" -eq 0 ] || exit 1
echo "$pages manual pages render without warnings"
