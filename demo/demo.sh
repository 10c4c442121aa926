#!/usr/bin/env bash
# `make demo`: builds the programs (the output goes to a log), makes sample
# tables in BUILD/demo and runs each program on them, telling what it did.
# The files stay there to look at and to try the programs on.
#
#   bash demo/demo.sh BUILD [cmake options ...]
#
# The programs are those of utilities/programs.list, in its order; each runs
# the step in its folder's demo.sh. JOBS sets the build's parallel jobs.
set -euo pipefail
build=${1:-build}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) build_abs=$build ;; *) build_abs=$PWD/$build ;; esac
bin=$build_abs/bin
demo=$build/demo
log=$build/demo-build.log

mkdir -p "$build"
printf 'Building the programs (log: %s) ... ' "$log"
if ! { bash "$root/scripts/configure.sh" "$build" "$@" &&
       cmake --build "$build" --target kivo_demo -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"; } >"$log" 2>&1; then
  echo "failed. The end of the log:"
  tail -n 40 "$log"
  exit 1
fi
echo done.

mandir=$(realpath --relative-to=. "$root/man")
rm -rf "$demo"
mkdir -p "$demo/screens"
cd "$demo"

# --- what a step has to hand: it runs in $demo, with $program set ---

# about TEXT: the step's heading.
about() {
  echo
  echo "$program: $*"
}

# The unsigned little-endian number of LEN bytes at OFFSET of FILE.
number_at() {
  od -An -v -t u1 -j "$2" -N "$3" "$1" |
    awk 'BEGIN { m = 1 } { for (i = 1; i <= NF; i++) { v += $i * m; m *= 256 } } END { print v + 0 }'
}

# table FILE [NOTE]: a table's record count (from its header), how many of
# its records are marked deleted, and its size.
table() {
  local count hlen rlen deleted
  count=$(number_at "$1" 4 4)
  hlen=$(number_at "$1" 8 2)
  rlen=$(number_at "$1" 10 2)
  deleted=0
  if [ "$count" -gt 0 ]; then
    deleted=$(od -An -v -t x1 -w"$rlen" -j "$hlen" -N $((count * rlen)) "$1" | awk '$1 == "2a" { d++ } END { print d + 0 }')
  fi
  printf '  %-11s %4d records (%s deleted), %6d bytes%s\n' "$1" "$count" "$deleted" "$(wc -c <"$1")" "${2:+  $2}"
}

# text FILE [NOTE]: an SDF file's lines and size.
text() {
  printf '  %-11s %4d lines, %6d bytes%s\n' "$1" "$(wc -l <"$1")" "$(wc -c <"$1")" "${2:+  $2}"
}

# run ARGS: the step's program on the command line given, from a script (no
# keys, no terminal), so a full-screen program runs unattended and prints its
# final screen, which goes to screens/. The parameters' environment variables
# are left out, so a ZAP or BATCH set in the caller's shell changes no step.
screen_count=0
run() {
  screen_count=$((screen_count + 1))
  local screen
  screen=screens/$(printf '%02d' "$screen_count")-$program.txt
  echo "  \$ $program $*"
  local status=0
  env -u SOURCE-DBF -u SOURCE-SDF -u TARGET-DBF -u TARGET-SDF -u ZAP -u APPEND -u BATCH \
    "$bin/$program" "$@" </dev/null >"$screen" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$screen"
    echo "$program ended with exit code $status." >&2
    exit 1
  fi
}

echo "The programs' tour, in $demo (the programs are in $build/bin):"
"$bin/kivo-sample" . --records 300 --sdf
table SAMPLE.DBF "the sample table, 5 fields"
text SAMPLE.TXT "its records as SDF text"

# The list is read whole first: a step's program must not read it as its
# standard input.
mapfile -t programs < <(grep -v '^[[:space:]]*\(#\|$\)' "$root/utilities/programs.list")
for line in "${programs[@]}"; do
  read -r dir program <<<"$line"
  [ -f "$root/utilities/$dir/demo.sh" ] || continue
  if [ ! -x "$bin/$program" ]; then
    echo
    echo "$program: not built, passed over"
    continue
  fi
  # shellcheck source=/dev/null
  . "$root/utilities/$dir/demo.sh"
done

cat <<EOF

The files are in $demo/, each program's final screen in $demo/screens/
('make demo' makes them anew). Manual pages: man -l $mandir/kivoapnd.1 and so on.
Try the programs on the files, e.g.:
  cd $demo
  ../bin/kivoapnd               # the entry form: F2 picks a file, F10 starts, Esc leaves
  ../bin/kivopack SAMPLE,FALSE  # the form with SAMPLE filled in
  ../bin/kivozap ZAPME
EOF
