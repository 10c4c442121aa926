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

# A full-screen program in batch: input from /dev/null, so it draws nothing
# while it runs and prints its final screen as text (blank lines at the end
# left out here).
batch() {
  (cd "$work" && "$bin/$1" "$2" </dev/null) | awk 'NF { for (; n > 0; n--) print ""; print; next } { n++ }'
}

if step kivopack; then
  cp "$work/SAMPLE.DBF" "$work/PACKME.DBF"
  describe "$work/PACKME.DBF"
  batch kivopack PACKME
  describe "$work/PACKME.DBF"
fi

if step kivoapnd; then
  cp "$work/SAMPLE.DBF" "$work/TARGET.DBF"
  describe "$work/TARGET.DBF"
  echo "-- appending the active records of SAMPLE to TARGET:"
  batch kivoapnd SAMPLE,TARGET
  describe "$work/TARGET.DBF"
  echo "-- the same with ZAP: TARGET is emptied first"
  batch kivoapnd SAMPLE,TARGET,ZAP=Y
  describe "$work/TARGET.DBF"
fi

if step kivoload; then
  # SAMPLE.TXT holds the data of every sample record, deleted ones included.
  cp "$work/SAMPLE.DBF" "$work/LOADED.DBF"
  describe "$work/LOADED.DBF"
  echo "-- loading SAMPLE.TXT into LOADED, emptied first (ZAP):"
  batch kivoload SAMPLE.TXT,LOADED,Y
  describe "$work/LOADED.DBF"
fi

if step kivosdf; then
  echo "-- the active records of SAMPLE as text:"
  batch kivosdf SAMPLE,ACTIVE.TXT
  echo "ACTIVE.TXT: $(wc -l <"$work/ACTIVE.TXT") lines"
  echo "-- the same again, appended (APPEND=Y):"
  batch kivosdf SAMPLE,ACTIVE.TXT,APPEND=Y
  echo "ACTIVE.TXT: $(wc -l <"$work/ACTIVE.TXT") lines"
  if [ -f "$work/LOADED.DBF" ]; then
    echo "-- LOADED, filled from SAMPLE.TXT by kivoload, back to text:"
    batch kivosdf LOADED,EXPORT.TXT
    cmp "$work/SAMPLE.TXT" "$work/EXPORT.TXT"
    echo "EXPORT.TXT and SAMPLE.TXT are the same, byte for byte."
  fi
fi
