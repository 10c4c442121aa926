#!/usr/bin/env bash
# `make demo` as on a fresh machine: GoogleTest and shapelib hidden from the
# configure, into a build directory of its own. It must build the programs
# and nothing of the tests, keep the build's output in its log, and run its
# tour over every program of the list, leaving the files in BUILD/demo.
#
#   fresh_machine.sh SOURCE WORK [cmake options ...]
set -euo pipefail
src=$1
work=$2
shift 2
build=$work/build
out=$work/demo.out
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The packages are there (this build was made), so the set-up step is left
# out; a make above us must not lend this one its job server.
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Shapelib=ON"
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$src" --no-print-directory demo SETUP=true \
    BUILD="$build" CMAKE_ARGS="$hidden $*" >"$out" 2>&1; then
  cat "$out"
  [ -f "$build/demo-build.log" ] && tail -n 30 "$build/demo-build.log"
  echo "FAIL: make demo failed on a machine without the test packages"
  exit 1
fi

log=$build/demo-build.log
[ "$(head -n 1 "$out")" = "Building the programs (log: $log) ... done." ] ||
  fail "the first line does not name the build log: $(head -n 1 "$out")"
grep -q "Tests not configured, missing: GoogleTest" "$log" || fail "the configure did not say the tests are left out"
[ ! -e "$build/tests" ] || fail "the tests were configured without their packages"
if grep -qE '^\[ *[0-9]+%\]|Building CXX|Linking CXX|^-- ' "$out"; then
  fail "build output in the tour:"
  grep -E '^\[ *[0-9]+%\]|Building CXX|Linking CXX|^-- ' "$out" | head -n 5
fi

steps=0
while read -r dir program; do
  [ -f "$src/utilities/$dir/demo.sh" ] || continue
  steps=$((steps + 1))
  [ -x "$build/bin/$program" ] || fail "$program was not built"
  grep -q "^$program: " "$out" || fail "the tour has no step for $program"
  grep -q "^  \\\$ $program " "$out" || fail "the tour does not show a run of $program"
done < <(grep -v '^[[:space:]]*\(#\|$\)' "$src/utilities/programs.list")
[ "$steps" -gt 0 ] || fail "no program of utilities/programs.list has a demo step"

for f in SAMPLE.DBF SAMPLE.TXT; do
  [ -s "$build/demo/$f" ] || fail "$build/demo/$f is not there after the tour"
done
screens=$(find "$build/demo/screens" -type f -size +0 | wc -l)
[ "$screens" -ge "$steps" ] || fail "$screens final screens kept for $steps programs"
grep -q "^The files are in $build/demo/" "$out" || fail "the tour does not end by saying where the files are"
grep -q "^  cd $build/demo$" "$out" || fail "the tour does not end with a command line to try"

if [ "$failures" -gt 0 ]; then
  echo "--- the tour:"
  cat "$out"
  exit 1
fi
echo "make demo without the test packages: $steps programs, files in $build/demo"
