#!/usr/bin/env bash
# Times each program against the physical limit (a plain copy of the same
# bytes) and against the DBF tools people use, on the same data in one run.
#   bash bench/run.sh [build-dir]        N = 10,000, 100,000 and 1,000,000
#   BENCH_LARGE=1 bash bench/run.sh      adds 10,000,000 and 30,000,000
# Environment: BENCH_OUT (results), BENCH_WORK (data; the file system the
# timings are taken on), BENCH_RUNS (runs of each of our programs and limits;
# BENCH_LARGE_RUNS for N of 10,000,000 and more, default the same),
# BENCH_PEER_LIMIT (seconds a peer may take for one run before it is only
# reported as slower than that), BENCH_SIZES (overrides the list of N),
# BENCH_PEERS=0 (our programs and the limits only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
bin=$build/bin
out=${BENCH_OUT:-$build/bench-results}
work=${BENCH_WORK:-$build/bench-data}
runs=${BENCH_RUNS:-10}
large_runs=${BENCH_LARGE_RUNS:-$runs}
# Our programs once more without their waits for the disk (bench/nosync.cpp).
nosync=$bin/kivo-bench-nosync.so
peer_limit=${BENCH_PEER_LIMIT:-60}
mkdir -p "$out" "$work"

if [ -n "${BENCH_SIZES:-}" ]; then
  read -r -a sizes <<< "$BENCH_SIZES"
else
  sizes=(10000 100000 1000000)
  [ "${BENCH_LARGE:-}" = 1 ] && sizes+=(10000000 30000000)
fi
PY=/usr/bin/python3
peer=$here/peers.py
results=$out/results.tsv
: > "$results"

# time_job JOB N KIND WHO CHECK PREPARE COMMAND [RUNS]
#   KIND: limit, suite, work (a suite program with its syncs made no-ops),
#   loop (bench/loops.cpp's bare loop of the job) or peer. COMMAND runs without a shell (hyperfine -N; quotes group words),
#   standard input empty, standard output to a file. CHECK must succeed after
#   a run (the right record count), so that a fast wrong answer is not
#   counted. Every run starts from PREPARE's fresh copy.
time_job() {
  local job=$1 n=$2 kind=$3 who=$4 check=$5 prepare=$6 cmd=$7 nruns=${8:-$runs}
  local tag=$job-$who-$kind-$n json rssf status=ok median rss=0 rc=0 sink=$d/screen.txt preload= split="0 0" iqr=0
  # cat's bytes go nowhere; everything else prints a screen or a little text.
  [ "$who" = cat ] && sink=/dev/null
  # The shim goes into the program alone: /usr/bin/time and hyperfine pass
  # it on, and neither syncs anything itself.
  [ "$kind" = work ] && preload="env LD_PRELOAD=$nosync"
  json=$out/$tag.json
  rssf=$out/$tag.rss
  # One checked run first, under /usr/bin/time for the peak resident memory.
  bash -c "$prepare"
  if [ "$kind" = peer ]; then
    eval "timeout $peer_limit /usr/bin/time -v -o '$rssf' $cmd" > "$sink" 2>/dev/null < /dev/null || rc=$?
  else
    eval "$preload /usr/bin/time -v -o '$rssf' $cmd" > "$sink" 2>/dev/null < /dev/null || rc=$?
  fi
  rss=$(awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}' "$rssf" 2>/dev/null || true)
  if [ "$rc" = 124 ]; then
    status=timeout
    median=$peer_limit
    echo "-- $job $n: $who took longer than ${peer_limit}s" >&2
  elif [ "$rc" != 0 ] || ! bash -c "$check"; then
    status=wrong
    median=0
    echo "!! $job $n: $who ($cmd) failed or gave a wrong result; not counted" >&2
  else
    local warm=1
    [ "$nruns" -le 1 ] && warm=0
    # Without a shell for the command, so hyperfine times the program alone;
    # the preparation needs one.
    $preload hyperfine -N --style none --warmup "$warm" --runs "$nruns" --prepare "sh -c \"$prepare\"" \
      --output "$sink" --export-json "$json" "$cmd" > /dev/null
    if ! bash -c "$check"; then
      status=wrong
      echo "!! $job $n: $who gave a wrong result in the timed runs; not counted" >&2
    fi
    median=$($PY -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json")
    # Where the time went: the mean user and system seconds of the runs.
    split=$($PY -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print(r["user"], r["system"])' "$json")
    # The spread of the runs: their interquartile range.
    iqr=$($PY -c 'import json,sys,statistics as s; t=json.load(open(sys.argv[1]))["results"][0]["times"]
q=s.quantiles(t, n=4) if len(t) > 1 else [0, 0, 0]; print(q[2] - q[0])' "$json")
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$job" "$n" "$kind" "$who" "$median" "${rss:-0}" "$status" \
    "$cmd" "${split% *}" "${split#* }" "$iqr" >> "$results"
  printf '%-13s %9s %-11s %-6s %-8s %s\n' "$job" "$n" "$who" "$kind" "$status" "$median" >&2
}

count_is() { echo "$PY $peer count '$1' $2"; }   # the table's header and length
lines_are() { echo "$PY $peer lines '$1' $2 ${3:-0}"; }

# The tables and the SDF text of N records, in the current directory; kept
# between runs.
make_inputs() {
  local n=$1
  [ -f every10.dbf ] || "$bin/kivo-bench-gen" table every10.dbf "$n" every10
  [ -f first.dbf ] || "$bin/kivo-bench-gen" table first.dbf "$n" first
  [ -f empty.dbf ] || "$bin/kivo-bench-gen" empty empty.dbf
  [ -f lines.txt ] || "$bin/kivo-bench-gen" sdf lines.txt "$n"
}

for n in "${sizes[@]}"; do
  d=$work/$n
  mkdir -p "$d"
  cd "$d"
  # The inputs are kept between runs; the outputs of a run are removed by the
  # next run's preparation, inside the same directory.
  make_inputs "$n"
  # The CSV of every10.dbf's active records: what the export must write,
  # byte for byte, and what the load reads.
  [ -f lines.csv ] || "$bin/kivo-bench-gen" csv lines.csv "$n"
  header=$(( 32 + 5 * 32 + 1 ))
  active=$(( n - n / 10 ))
  peer_runs=3
  [ "$n" -ge 1000000 ] && peer_runs=1
  our_runs=$runs
  [ "$n" -ge 10000000 ] && our_runs=$large_runs
  # Written files are synced before each run, so that no run pays for the
  # write-back of the run before it.
  fresh() { echo "rm -f $1 && sync -f ."; }
  copy() { echo "cp $1 $2 && sync -f ."; }

  # The limits: the same bytes read and written (or read only), and for the
  # zap, cutting the file; each also with the data on the disk at the end,
  # as our programs have it (dd-sync: conv=fdatasync, the truncation by dd's
  # seek with the same sync).
  # dd64 (bs=64K, every read and write on page boundaries) is the anchor
  # the goals are taken against; dd (bs=65000) is kept beside it.
  time_job copy-table "$n" limit dd64 true "$(fresh o.dbf)" "dd if=every10.dbf of=o.dbf bs=64K status=none" "$our_runs"
  time_job copy-table "$n" limit dd64-sync true "$(fresh o.dbf)" \
    "dd if=every10.dbf of=o.dbf bs=64K conv=fdatasync status=none" "$our_runs"
  time_job copy-table "$n" limit dd true "$(fresh o.dbf)" "dd if=every10.dbf of=o.dbf bs=65000 status=none" "$our_runs"
  time_job copy-table "$n" limit dd-sync true "$(fresh o.dbf)" \
    "dd if=every10.dbf of=o.dbf bs=65000 conv=fdatasync status=none" "$our_runs"
  time_job copy-table "$n" limit cp true "$(fresh o.dbf)" "cp every10.dbf o.dbf" "$our_runs"
  time_job copy-table "$n" limit cat true true "cat every10.dbf" "$our_runs"
  time_job copy-text "$n" limit dd64 true "$(fresh o.txt)" "dd if=lines.txt of=o.txt bs=64K status=none" "$our_runs"
  time_job copy-text "$n" limit dd64-sync true "$(fresh o.txt)" \
    "dd if=lines.txt of=o.txt bs=64K conv=fdatasync status=none" "$our_runs"
  time_job copy-text "$n" limit dd true "$(fresh o.txt)" "dd if=lines.txt of=o.txt bs=65000 status=none" "$our_runs"
  time_job copy-text "$n" limit dd-sync true "$(fresh o.txt)" \
    "dd if=lines.txt of=o.txt bs=65000 conv=fdatasync status=none" "$our_runs"
  time_job cut-table "$n" limit truncate true "$(copy every10.dbf t.dbf)" "truncate -s $((header + 1)) t.dbf" "$our_runs"
  time_job cut-table "$n" limit dd-sync true "$(copy every10.dbf t.dbf)" \
    "dd if=/dev/null of=t.dbf bs=1 seek=$((header + 1)) conv=fdatasync status=none" "$our_runs"
  time_job copy-csv "$n" limit dd true "$(fresh o.csv)" "dd if=lines.csv of=o.csv bs=65000 status=none" "$our_runs"
  time_job copy-csv "$n" limit dd-sync true "$(fresh o.csv)" \
    "dd if=lines.csv of=o.csv bs=65000 conv=fdatasync status=none" "$our_runs"

  # Our programs, in batch (file names given), output to a file, no terminal;
  # each job twice: as it is, and its own work without the syncs.
  for kind in suite work; do
  time_job load "$n" $kind kivoload "$(count_is t.dbf "$n")" "$(copy empty.dbf t.dbf)" "$bin/kivoload lines.txt,t.dbf" "$our_runs"
  time_job export "$n" $kind kivosdf "$(lines_are o.txt "$active")" "$(fresh o.txt)" "$bin/kivosdf every10.dbf,o.txt" "$our_runs"
  time_job append "$n" $kind kivoapnd "$(count_is t.dbf "$active")" "$(copy empty.dbf t.dbf)" "$bin/kivoapnd every10.dbf,t.dbf" "$our_runs"
  time_job pack-every10 "$n" $kind kivopack "$(count_is t.dbf "$active")" "$(copy every10.dbf t.dbf)" "$bin/kivopack t.dbf" "$our_runs"
  time_job pack-first "$n" $kind kivopack "$(count_is t.dbf $((n - 1)))" "$(copy first.dbf t.dbf)" "$bin/kivopack t.dbf" "$our_runs"
  time_job zap "$n" $kind kivozap "$(count_is t.dbf 0)" "$(copy every10.dbf t.dbf)" "$bin/kivozap t.dbf" "$our_runs"
  time_job csv-export "$n" $kind kivosdf "cmp -s o.csv lines.csv" "$(fresh o.csv)" "$bin/kivosdf --csv every10.dbf o.csv" "$our_runs"
  time_job csv-load "$n" $kind kivoload "$(count_is t.dbf "$active")" "$(copy empty.dbf t.dbf)" "$bin/kivoload --csv lines.csv t.dbf" "$our_runs"
  time_job csv-create "$n" $kind kivoload "$(count_is t.dbf "$active")" "$(fresh t.dbf)" "$bin/kivoload --csv lines.csv t.dbf --create" "$our_runs"
  done

  # The bare loops of the same jobs (bench/loops.cpp, left out when not
  # built), with the programs' syncs and without: what the transfers alone
  # cost, beside the programs. A loop's result must be its program's, byte
  # for byte (its checksum taken from one run of the program).
  if [ -x "$bin/kivo-bench-loops" ]; then
  same_as() {   # PREPARE PROGRAM FILE: the check that FILE is the program's result
    bash -c "$1" && $2 > /dev/null 2>&1 < /dev/null && cksum < "$3" > "$3.sum" && mv "$3.sum" "$d/$4.sum"
    echo "test \"\$(cksum < $3)\" = \"\$(cat $d/$4.sum)\""
  }
  loops=$bin/kivo-bench-loops
  c_load=$(same_as "$(copy empty.dbf t.dbf)" "$bin/kivoload lines.txt,t.dbf" t.dbf load)
  c_export=$(same_as "$(fresh o.txt)" "$bin/kivosdf every10.dbf,o.txt" o.txt export)
  c_append=$(same_as "$(copy empty.dbf t.dbf)" "$bin/kivoapnd every10.dbf,t.dbf" t.dbf append)
  c_pack10=$(same_as "$(copy every10.dbf t.dbf)" "$bin/kivopack t.dbf" t.dbf pack10)
  c_packfirst=$(same_as "$(copy first.dbf t.dbf)" "$bin/kivopack t.dbf" t.dbf packfirst)
  for who in loop loop-nosync; do
  o=
  [ "$who" = loop-nosync ] && o=--nosync
  time_job load "$n" loop $who "$c_load" "$(copy empty.dbf t.dbf)" "$loops $o load lines.txt t.dbf" "$our_runs"
  time_job export "$n" loop $who "$c_export" "$(fresh o.txt)" "$loops $o export every10.dbf o.txt" "$our_runs"
  time_job append "$n" loop $who "$c_append" "$(copy empty.dbf t.dbf)" "$loops $o append every10.dbf t.dbf" "$our_runs"
  time_job pack-every10 "$n" loop $who "$c_pack10" "$(copy every10.dbf t.dbf)" "$loops $o pack t.dbf" "$our_runs"
  time_job pack-first "$n" loop $who "$c_packfirst" "$(copy first.dbf t.dbf)" "$loops $o pack t.dbf" "$our_runs"
  time_job pack-every10 "$n" loop $who-inplace "$c_pack10" "$(copy every10.dbf t.dbf)" \
    "$loops $o pack-inplace t.dbf" "$our_runs"
  time_job pack-first "$n" loop $who-inplace "$c_packfirst" "$(copy first.dbf t.dbf)" \
    "$loops $o pack-inplace t.dbf" "$our_runs"
  done
  rm -f "$d"/*.sum
  fi

  # Peers doing the same jobs (BENCH_PEERS=0 leaves them out).
  if [ "${BENCH_PEERS:-1}" = 1 ]; then
  time_job load "$n" peer python-dbf "$(count_is t.dbf "$n")" "$(copy empty.dbf t.dbf)" "$PY $peer load lines.txt t.dbf" "$peer_runs"
  time_job export "$n" peer gdal "$(lines_are o.csv "$active" 1)" "$(fresh o.csv)" "ogr2ogr -f CSV o.csv every10.dbf" "$peer_runs"
  time_job export "$n" peer python-dbf "$(lines_are o.txt "$active")" "$(fresh o.txt)" "$PY $peer sdf every10.dbf o.txt" "$peer_runs"
  time_job append "$n" peer gdal "$(count_is t.dbf "$active")" "$(copy empty.dbf t.dbf)" "ogr2ogr -append t.dbf every10.dbf -nln t" "$peer_runs"
  time_job append "$n" peer python-dbf "$(count_is t.dbf "$active")" "$(copy empty.dbf t.dbf)" "$PY $peer append every10.dbf t.dbf" "$peer_runs"
  time_job append "$n" peer shapelib "$(count_is t.dbf "$active")" "$(copy empty.dbf t.dbf)" "dbfcat every10 t" "$peer_runs"
  time_job pack-every10 "$n" peer gdal "$(count_is t.dbf "$active")" "$(copy every10.dbf t.dbf)" "ogrinfo -q t.dbf -sql 'REPACK t'" "$peer_runs"
  time_job pack-every10 "$n" peer python-dbf "$(count_is t.dbf "$active")" "$(copy every10.dbf t.dbf)" "$PY $peer pack t.dbf" "$peer_runs"
  time_job pack-first "$n" peer gdal "$(count_is t.dbf $((n - 1)))" "$(copy first.dbf t.dbf)" "ogrinfo -q t.dbf -sql 'REPACK t'" "$peer_runs"
  time_job pack-first "$n" peer python-dbf "$(count_is t.dbf $((n - 1)))" "$(copy first.dbf t.dbf)" "$PY $peer pack t.dbf" "$peer_runs"
  time_job zap "$n" peer python-dbf "$(count_is t.dbf 0)" "$(copy every10.dbf t.dbf)" "$PY $peer zap t.dbf" "$peer_runs"
  # The CSV jobs: GDAL both ways, dbfread with Python's csv module, and
  # miller, which reads no table, converting the same CSV (CSV in, CSV out:
  # less than the export's job, and no load at all).
  time_job csv-export "$n" peer gdal "$(lines_are o.csv "$active" 1)" "$(fresh o.csv)" "ogr2ogr -f CSV o.csv every10.dbf" "$peer_runs"
  time_job csv-export "$n" peer dbfread "$(lines_are o.csv "$active" 1)" "$(fresh o.csv)" "$PY $here/dbfread_csv.py every10.dbf o.csv" "$peer_runs"
  time_job csv-export "$n" peer miller "$(lines_are o.csv "$active" 1)" "$(fresh o.csv)" "mlr --csv tee o.csv then nothing lines.csv" "$peer_runs"
  time_job csv-load "$n" peer gdal "$(count_is t.dbf "$active")" "$(copy empty.dbf t.dbf)" "ogr2ogr -append t.dbf lines.csv -nln t" "$peer_runs"
  fi
  rm -f o.dbf o.txt o.csv t.dbf screen.txt
done

# The instructions of each job's own work (callgrind, syncs made no-ops) at
# 100,000 records, for the profile of a missed goal; BENCH_CALLGRIND=0 (or
# no valgrind) leaves it out. The host's share is the system time above.
profile=$out/callgrind.tsv
: > "$profile"
if [ "${BENCH_CALLGRIND:-1}" = 1 ] && command -v valgrind > /dev/null; then
  n=100000
  d=$work/$n
  mkdir -p "$d"
  cd "$d"
  make_inputs "$n"
  count_ir() {
    local job=$1 prepare=$2 cmd=$3 log=$out/callgrind-$1.log
    bash -c "$prepare"
    # The shim reaches the program through valgrind, which passes it on.
    eval "env LD_PRELOAD=$nosync valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      --log-file='$log' $cmd" > /dev/null 2>&1 < /dev/null || return 0
    # Older valgrind reports "Collected", newer "refs".
    local ir
    ir=$(awk '/Collected|refs:/ {gsub(/,/, "", $NF); print $NF}' "$log" | tail -1)
    [ -n "$ir" ] && printf '%s\t%s\t%s\n' "$job" "$n" "$ir" >> "$profile"
  }
  count_ir load "$(copy empty.dbf t.dbf)" "$bin/kivoload lines.txt,t.dbf"
  count_ir export "$(fresh o.txt)" "$bin/kivosdf every10.dbf,o.txt"
  count_ir append "$(copy empty.dbf t.dbf)" "$bin/kivoapnd every10.dbf,t.dbf"
  count_ir pack-every10 "$(copy every10.dbf t.dbf)" "$bin/kivopack t.dbf"
  count_ir pack-first "$(copy first.dbf t.dbf)" "$bin/kivopack t.dbf"
  rm -f o.txt t.dbf
fi

# A program waiting in its form, in a real terminal (bench/idle.sh); its goal
# is counted with the others.
bash "$here/idle.sh" "$build" > "$out/idle.txt"
$PY "$here/report.py" "$results" "$(nproc)" "$out/idle.txt" "$profile" | tee "$out/report.txt"
echo "raw results: $out (hyperfine JSON per job, results.tsv)"
