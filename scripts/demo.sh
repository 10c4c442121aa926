#!/usr/bin/env bash
# The README's main job: sample tables made here, the programs run on them.
# Each program gets its own step below; a step whose program is not built
# yet is passed over.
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

if step kivozap; then
  cp "$work/SAMPLE.DBF" "$work/ZAPME.DBF"
  describe "$work/ZAPME.DBF"
  (cd "$work" && "$bin/kivozap" ZAPME)
  describe "$work/ZAPME.DBF"
fi
