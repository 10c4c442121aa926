#!/usr/bin/env bash
# Times each program against a plain copy of the same bytes and against the
# DBF tools of the ecosystem, on the same data in the same run.
#   bash bench/run.sh [build-dir]        N = 100,000 and 1,000,000
#   BENCH_LARGE=1 bash bench/run.sh      adds 10,000,000
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
out=${BENCH_OUT:-$build/bench-results}
work=${BENCH_WORK:-$build/bench-data}
mkdir -p "$out" "$work"

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v ogrinfo >/dev/null || need+=(gdal-bin)
/usr/bin/python3 -c 'import dbf' 2>/dev/null || need+=(python3-dbf)
command -v dbfdump >/dev/null || need+=(shapelib)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

sizes=(100000 1000000)
[ "${BENCH_LARGE:-}" = 1 ] && sizes+=(10000000)
PY=/usr/bin/python3
peer=$here/peers.py
results=$out/results.tsv
: > "$results"

# time_job JOB N KIND CHECK PREPARE COMMAND
#   KIND: limit, suite or peer; CHECK: a command that must succeed after a
#   run (the right record count), so a fast wrong answer is not counted.
time_job() {
  local job=$1 n=$2 kind=$3 check=$4 prepare=$5 cmd=$6 runs=${7:-5}
  local json=$out/$job-$kind-$n.json
  # One checked run first, measuring peak memory.
  bash -c "$prepare"
  local rss
  rss=$( { /usr/bin/time -v bash -c "$cmd" >/dev/null 2>/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  if ! bash -c "$check"; then
    echo "!! $job ($kind, $cmd) gave a wrong result; not counted" >&2
    return 0
  fi
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" --export-json "$json" "$cmd" >/dev/null
  local median
  median=$($PY -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$job" "$n" "$kind" "$median" "${rss:-0}" "$cmd" >> "$results"
}

count_is() {  # count_is FILE N: the table's header count
  echo "$PY $peer count '$1' $2"
}

for n in "${sizes[@]}"; do
  d=$work/$n
  mkdir -p "$d"
  cd "$d"
  [ -f every10.dbf ] || "$bin/kivo-bench-gen" table every10.dbf "$n" every10
  [ -f first.dbf ] || "$bin/kivo-bench-gen" table first.dbf "$n" first
  [ -f empty.dbf ] || "$bin/kivo-bench-gen" empty empty.dbf
  [ -f lines.txt ] || "$bin/kivo-bench-gen" sdf lines.txt "$n"
  active=$(( n - n / 10 ))
  peer_runs=3
  [ "$n" -ge 10000000 ] && peer_runs=1

  # The limit: the same bytes read and written, or read only.
  time_job copy-table "$n" dd true "rm -f o.dbf" "dd if=every10.dbf of=o.dbf bs=65000 status=none"
  time_job copy-table "$n" cp true "rm -f o.dbf" "cp every10.dbf o.dbf"
  time_job copy-table "$n" cat true "true" "cat every10.dbf > /dev/null"
  time_job copy-text "$n" dd true "rm -f o.txt" "dd if=lines.txt of=o.txt bs=65000 status=none"

  # The suite, in batch, output to a file, no terminal.
  time_job load "$n" suite "$(count_is t.dbf "$n")" "cp empty.dbf t.dbf" "$bin/kivoload LINES.TXT,T.DBF > screen.txt </dev/null"
  time_job export "$n" suite "test \$(wc -l < o.txt) -eq $active" "rm -f o.txt" "$bin/kivosdf EVERY10.DBF,O.TXT > screen.txt </dev/null"
  time_job append "$n" suite "$(count_is t.dbf "$active")" "cp empty.dbf t.dbf" "$bin/kivoapnd EVERY10.DBF,T.DBF > screen.txt </dev/null"
  time_job pack-every10 "$n" suite "$(count_is t.dbf "$active")" "cp every10.dbf t.dbf" "$bin/kivopack T.DBF > screen.txt </dev/null"
  time_job pack-first "$n" suite "$(count_is t.dbf $((n - 1)))" "cp first.dbf t.dbf" "$bin/kivopack T.DBF > screen.txt </dev/null"
  time_job zap "$n" suite "$(count_is t.dbf 0)" "cp every10.dbf t.dbf" "$bin/kivozap T.DBF > screen.txt"

  # Peers doing the same jobs.
  time_job pack-every10 "$n" gdal "$(count_is t.dbf "$active")" "cp every10.dbf t.dbf" "ogrinfo -q t.dbf -sql 'REPACK t' >/dev/null" "$peer_runs"
  time_job pack-every10 "$n" python-dbf "$(count_is t.dbf "$active")" "cp every10.dbf t.dbf" "$PY $peer pack t.dbf" "$peer_runs"
  time_job pack-first "$n" gdal "$(count_is t.dbf $((n - 1)))" "cp first.dbf t.dbf" "ogrinfo -q t.dbf -sql 'REPACK t' >/dev/null" "$peer_runs"
  time_job zap "$n" python-dbf "$(count_is t.dbf 0)" "cp every10.dbf t.dbf" "$PY $peer zap t.dbf" "$peer_runs"
  time_job append "$n" gdal "$(count_is t.dbf "$active")" "cp empty.dbf t.dbf" "ogr2ogr -append t.dbf every10.dbf -nln t >/dev/null 2>&1" "$peer_runs"
  time_job append "$n" python-dbf "$(count_is t.dbf "$active")" "cp empty.dbf t.dbf" "$PY $peer append every10.dbf t.dbf" "$peer_runs"
  time_job export "$n" gdal "test \$(( \$(wc -l < o.csv) - 1 )) -eq $active" "rm -f o.csv" "ogr2ogr -f CSV o.csv every10.dbf >/dev/null 2>&1" "$peer_runs"
  time_job export "$n" shapelib "test \$(( \$(wc -l < o.txt) - 1 )) -ge $active" "rm -f o.txt" "dbfdump every10.dbf > o.txt" "$peer_runs"
  time_job load "$n" python-dbf "$(count_is t.dbf "$n")" "cp empty.dbf t.dbf" "$PY $peer load lines.txt t.dbf" "$peer_runs"
done

$PY "$here/report.py" "$results" "$(nproc)" | tee "$out/report.txt"
echo "raw results: $out (hyperfine JSON per job, results.tsv)"
