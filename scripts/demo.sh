#!/usr/bin/env bash
# The README's main job: sample tables made here, the programs run on them.
# The programs are those of utilities/programs.list, in its order; each runs
# the step in its folder's demo.sh, and a program not built yet is passed
# over.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$build/bin"
case "$bin" in /*) ;; *) bin="$root/$bin" ;; esac
work=$(mktemp -d "${TMPDIR:-/tmp}/kivo-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$root/scripts/make_sample.py" "$work" --records 300 --sdf
echo "Sample data in $work:"
ls -l "$work"

# What a step has to hand: $work (the sample data and the step's files),
# $program (its program's name) and these.

# step NAME: true when the program was built, with a heading.
step() {
  if [ ! -x "$bin/$1" ]; then
    echo "($1 not built yet, skipped)"
    return 1
  fi
  echo
  echo "=== $1 ==="
}

# Record count (bytes 4-7) and size of a table.
describe() {
  python3 - "$1" <<'PY'
import os, struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(12)
count, hlen, rlen = struct.unpack("<iHH", head[4:12])
print("%s: %d records, header %d bytes, record %d bytes, file %d bytes"
      % (os.path.basename(sys.argv[1]), count, hlen, rlen, os.path.getsize(sys.argv[1])))
PY
}

# run ARGS: the step's program in the sample directory.
run() {
  (cd "$work" && "$bin/$program" "$@")
}

# batch ARGS: a full-screen program in batch, input from /dev/null, so it
# draws nothing while it runs and prints its final screen as text (blank
# lines at the end left out here).
batch() {
  (cd "$work" && "$bin/$program" "$@" </dev/null) | awk 'NF { for (; n > 0; n--) print ""; print; next } { n++ }'
}

# The list is read whole first: a step's program must not read it as its
# standard input.
mapfile -t programs < <(grep -v '^[[:space:]]*\(#\|$\)' "$root/utilities/programs.list")
for line in "${programs[@]}"; do
  read -r dir program <<<"$line"
  [ -f "$root/utilities/$dir/demo.sh" ] || continue
  if step "$program"; then
    # shellcheck source=/dev/null
    . "$root/utilities/$dir/demo.sh"
  fi
done
