#!/usr/bin/env python3
# Our programs and the limits one run each in turn, ROUNDS times over, so
# that a busy hour of a shared machine weighs on every row alike (run.sh
# times all runs of one row before the next). Each run starts from a fresh
# copy made and synced before it; wall time is taken around the process
# alone, user and system time from its resource use.
#   python3 bench/interleaved.py ROUNDS DATA-DIR BIN-DIR OUT.json [OTHER-BIN-DIR]
# DATA-DIR holds run.sh's inputs of one N (build/bench-data/N). With
# OTHER-BIN-DIR each of our rows is run with that build too (its name ending
# in "@other"), in the same rounds: an old build against a new one.
# BENCH_ROWS="load append dd64" keeps only the rows whose names start so.
# The rows "loop-..." time bench/loops.cpp's bare loops of the same jobs
# (left out when build/bin has none), with the programs' syncs and without
# ("-nosync"); each loop's result is first compared byte for byte with its
# program's. BENCH_LOOP_OPTS="w64k:--write 64K --skew 0;r1m:--read 1M" adds
# each loop once more per pattern given ("loop-load~w64k", ...).
import os, sys, time, subprocess, statistics, json
rounds = int(sys.argv[1]); d = sys.argv[2]; B = os.path.abspath(sys.argv[3])
other = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
os.chdir(d)
fresh = lambda f: f"rm -f {f} && sync -f ."
copy = lambda a, b: f"cp {a} {b} && sync -f ."
# The zap's limits cut the table to its header and end byte.
with open("every10.dbf", "rb") as f:
    head = f.read(12)
cut = int.from_bytes(head[8:10], "little") + 1
limits = [
 ("dd64-table", fresh("o.dbf"), "dd if=every10.dbf of=o.dbf bs=64K status=none"),
 ("dd65000-table", fresh("o.dbf"), "dd if=every10.dbf of=o.dbf bs=65000 status=none"),
 ("dd64sync-table", fresh("o.dbf"), "dd if=every10.dbf of=o.dbf bs=64K conv=fdatasync status=none"),
 ("dd64-text", fresh("o.txt"), "dd if=lines.txt of=o.txt bs=64K status=none"),
 ("dd65000-text", fresh("o.txt"), "dd if=lines.txt of=o.txt bs=65000 status=none"),
 ("dd64sync-text", fresh("o.txt"), "dd if=lines.txt of=o.txt bs=64K conv=fdatasync status=none"),
 ("dd64-csv", fresh("o.csv"), "dd if=lines.csv of=o.csv bs=64K status=none"),
 ("dd64sync-csv", fresh("o.csv"), "dd if=lines.csv of=o.csv bs=64K conv=fdatasync status=none"),
 ("truncate", copy("every10.dbf", "t.dbf"), f"truncate -s {cut} t.dbf"),
 ("ddsync-cut", copy("every10.dbf", "t.dbf"), f"dd if=/dev/null of=t.dbf bs=1 seek={cut} conv=fdatasync status=none"),
]
jobs = [
 ("load", copy("empty.dbf", "t.dbf"), "{B}/kivoload lines.txt,t.dbf"),
 ("export", fresh("o.txt"), "{B}/kivosdf every10.dbf,o.txt"),
 ("append", copy("empty.dbf", "t.dbf"), "{B}/kivoapnd every10.dbf,t.dbf"),
 ("pack10", copy("every10.dbf", "t.dbf"), "{B}/kivopack t.dbf"),
 ("packfirst", copy("first.dbf", "t.dbf"), "{B}/kivopack t.dbf"),
 ("zap", copy("every10.dbf", "t.dbf"), "{B}/kivozap t.dbf"),
 ("csv-export", fresh("o.csv"), "{B}/kivosdf --csv every10.dbf o.csv"),
 ("csv-load", copy("empty.dbf", "t.dbf"), "{B}/kivoload --csv lines.csv t.dbf"),
]
# The bare loops: row, its program's row, preparation, loop's job, the file
# both write.
loops_bin = B + "/kivo-bench-loops"
loops = [
 ("loop-load", "load", copy("empty.dbf", "t.dbf"), "load lines.txt t.dbf", "t.dbf"),
 ("loop-export", "export", fresh("o.txt"), "export every10.dbf o.txt", "o.txt"),
 ("loop-append", "append", copy("empty.dbf", "t.dbf"), "append every10.dbf t.dbf", "t.dbf"),
 ("loop-pack10", "pack10", copy("every10.dbf", "t.dbf"), "pack t.dbf", "t.dbf"),
 ("loop-packfirst", "packfirst", copy("first.dbf", "t.dbf"), "pack t.dbf", "t.dbf"),
 ("loop-inplace10", "pack10", copy("every10.dbf", "t.dbf"), "pack-inplace t.dbf", "t.dbf"),
 ("loop-inplacefirst", "packfirst", copy("first.dbf", "t.dbf"), "pack-inplace t.dbf", "t.dbf"),
] if os.path.exists(loops_bin) else []
variants = [("", "")] + [tuple(v.split(":", 1)) for v in os.environ.get("BENCH_LOOP_OPTS", "").split(";") if ":" in v]
program_of = {}
loop_cmds = []
for row, prog, prep, job, out in loops:
    for tag, opts in variants:
        name = row + (f"~{tag}" if tag else "")
        loop_cmds.append((name, prog, prep, f"{loops_bin} {opts} {job}".split(), out))
        program_of[name] = program_of[name + "-nosync"] = prog
cmds = [(n, p, c, None) for n, p, c in limits]
for bindir, tag in [(B, "")] + ([(other, "@other")] if other else []):
    for n, p, c in jobs:
        cmds.append((n + tag, p, c.format(B=bindir), None))
        cmds.append((n + "-nosync" + tag, p, c.format(B=bindir), {"LD_PRELOAD": bindir + "/kivo-bench-nosync.so"}))
for name, prog, prep, argv, out in loop_cmds:
    cmds.append((name, prep, argv, None))
    cmds.append((name + "-nosync", prep, [argv[0], "--nosync"] + argv[1:], None))
only = os.environ.get("BENCH_ROWS", "").split()
if only:
    cmds = [c for c in cmds if any(c[0].startswith(o) for o in only)]
# A loop is measured only once its result is its program's, byte for byte
# (today's date in both headers).
ran = {c[0] for c in cmds}
program_cmd = {n: c.format(B=B) for n, p, c in jobs}
for name, prog, prep, argv, out in loop_cmds:
    if name not in ran and name + "-nosync" not in ran:
        continue
    subprocess.run(prep, shell=True, check=True)
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL)
    os.replace(out, "loop-result.tmp")
    subprocess.run(prep, shell=True, check=True)
    subprocess.run(program_cmd[prog].split(), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    same = subprocess.run(["cmp", "-s", out, "loop-result.tmp"]).returncode == 0
    os.remove("loop-result.tmp")
    if not same:
        sys.exit(f"{name}: the loop's {out} is not {prog}'s")
res = {c[0]: [] for c in cmds}
failed = {}
for r in range(rounds):
    for name, prep, cmd, env in cmds:
        subprocess.run(prep, shell=True, check=True)
        e = dict(os.environ); e.update(env or {})
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd if isinstance(cmd, list) else cmd.split(), env=e, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, st, ru = os.wait4(p.pid, 0)
        t = time.perf_counter() - t0
        res[name].append((t, ru.ru_utime, ru.ru_stime))
        if st != 0:
            failed[name] = failed.get(name, 0) + 1
json.dump(res, open(sys.argv[4], "w"))
for name in res:
    ts = sorted(x[0] for x in res[name])
    q = statistics.quantiles(ts, n=4) if len(ts) > 1 else [ts[0]] * 3
    base = name.split("@")[0]
    job, nosync = base.replace("-nosync", ""), base.endswith("-nosync")
    prog = program_of.get(base)
    # A loop is read against its program's anchor, and beside its program.
    beside = f"  x {prog + ('-nosync' if nosync else '')} {statistics.median(ts) / statistics.median(x[0] for x in res[prog + ('-nosync' if nosync else '')]):.2f}" \
        if prog and prog + ("-nosync" if nosync else "") in res else ""
    job = prog or job
    kind = "text" if job == "load" else "csv" if job.startswith("csv") else "table"
    anchor = "truncate" if job == "zap" else ("dd64-" if nosync else "dd64sync-") + kind
    ratio = f"  x {anchor} {statistics.median(ts) / statistics.median(x[0] for x in res[anchor]):.2f}" \
        if anchor in res and job in [j[0] for j in jobs] else ""
    bad = f"  FAILED {failed[name]}" if name in failed else ""
    print(f"{name:26s} median {statistics.median(ts):.4f}  IQR {q[2] - q[0]:.4f}  min {ts[0]:.4f} max {ts[-1]:.4f}  user {statistics.mean(x[1] for x in res[name]):.3f} sys {statistics.mean(x[2] for x in res[name]):.3f}{ratio}{beside}{bad}")
