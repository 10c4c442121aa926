"""Prints the benchmark table from results.tsv, then the goals met or missed.

    report.py results.tsv CORES [IDLE [CALLGRIND]]

IDLE is the line bench/idle.sh printed: the processor time of a program
waiting in its form, whose goal is counted with the others. CALLGRIND holds
the instructions of each job's own work at 100,000 records (job, N, count).

Columns: job, N, who, median seconds, the ratio to the plain copy of the
same bytes (dd bs=64K of the job's input, every transfer on page
boundaries; for the zap, truncate(1) of the same file), the ratio to dd
bs=65000 of the same bytes (the earlier anchor), the ratio to the 64K copy
with its data synced to the disk at the end (dd conv=fdatasync; for the
zap, dd cutting the file by its seek, then the same sync), peak resident
memory, and how our program compares with the fastest peer that gave the
right answer. Then the growth from 1,000,000 to 10,000,000 records, the
goals, and for each missed goal where its time went.

Each of our programs is listed twice: as it runs ("kivoload"), and its own
work with the waits for the disk left out ("kivoload, no sync": its syncs
made no-ops by bench/nosync.cpp, in the benchmark only).
"""
import collections
import re
import sys

MiB = 1024 * 1024
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
cores = sys.argv[2] if len(sys.argv) > 2 else "?"
idle = open(sys.argv[3]).read().strip() if len(sys.argv) > 3 else ""

profile = {}
if len(sys.argv) > 4:
    for line in open(sys.argv[4]):
        if line.strip():
            job, n, ir = line.split("\t")
            profile[job] = (int(n), int(ir))

Run = collections.namedtuple("Run", "kind who median rss status user system iqr")
by = collections.defaultdict(list)
for row in rows:
    job, n, kind, who, median, rss, status = row[:7]
    # The user and system seconds came later; older rows have none.
    user, system = (float(row[8]), float(row[9])) if len(row) >= 10 else (0.0, 0.0)
    # So did the spread of the runs (their interquartile range).
    iqr = float(row[10]) if len(row) >= 11 else 0.0
    by[(job, int(n))].append(Run(kind, who, float(median), int(rss or 0) * 1024, status, user, system, iqr))

# The limits each job is measured against: the plain copy, and the copy
# with its sync.
# The CSV jobs against the copy of the CSV's bytes.
limit_of = {"load": "copy-text", "export": "copy-table", "append": "copy-table",
            "pack-every10": "copy-table", "pack-first": "copy-table", "zap": "cut-table",
            "csv-export": "copy-csv", "csv-load": "copy-csv", "csv-create": "copy-csv"}
plain_of = {"copy-table": "dd64", "copy-text": "dd64", "cut-table": "truncate", "copy-csv": "dd"}
synced_of = {"copy-table": "dd64-sync", "copy-text": "dd64-sync", "cut-table": "dd-sync", "copy-csv": "dd-sync"}
# The earlier anchor, kept beside the new one.
old_of = {"copy-table": "dd", "copy-text": "dd"}
order = ["copy-table", "copy-text", "cut-table", "copy-csv", "load", "export", "append",
         "pack-every10", "pack-first", "zap", "csv-export", "csv-load", "csv-create"]
suite_jobs = order[4:]
# Goals: our own work and the real run against the plain copy; the real run
# against the synced copy. The CSV jobs convert every value, and have goals
# of their own.
plain_goal = {"load": 1.3, "export": 1.3, "append": 1.3, "pack-every10": 1.0, "pack-first": 1.0, "zap": 1.05,
              "csv-export": 2.0, "csv-load": 3.0, "csv-create": 4.5}
# Each job as it is, its syncs included, against the synced copy of the
# same bytes: at most that copy; the CSV jobs within 1.5 and 2.0 x the
# synced copy of the CSV's bytes, a table made from the CSV within 3.0 x.
synced_goals = {"load": 1.0, "export": 1.0, "append": 1.0, "pack-every10": 1.0, "pack-first": 1.0,
                "csv-export": 1.5, "csv-load": 2.0, "csv-create": 3.0}
# A table made from the CSV (its fields guessed in a pass of their own)
# against the load of the same CSV into a table that is there.
relative_goals = {"csv-create": ("csv-load", 1.5)}
# The CSV jobs' peer goal is against GDAL: miller, faster, does less (CSV
# to CSV, no table).
peer_goals = {"csv-export": 20, "csv-load": 20}
goal_peer = {"csv-export": "gdal", "csv-load": "gdal"}


def limit_run(job, n, synced, old=False):
    ref = limit_of.get(job)
    if not ref:
        return None
    who = old_of.get(ref) if old else synced_of[ref] if synced else plain_of[ref]
    for r in by.get((ref, n), []):
        if r.who == who and r.status == "ok":
            return r
    return None


def limit(job, n, synced, old=False):
    r = limit_run(job, n, synced, old)
    return r.median if r else None


def ours_of(job, n, kind):
    return ours(job, n, kind)


def ours(job, n, kind):
    for r in by.get((job, n), []):
        if r.kind == kind and r.status == "ok":
            return r
    return None


def fastest_peer(job, n):
    ok = [r for r in by[(job, n)] if r.kind == "peer" and r.status == "ok"]
    return min(ok, key=lambda r: r.median) if ok else None


def slow_peers(job, n):
    return [r for r in by[(job, n)] if r.kind == "peer" and r.status == "timeout"]


def seconds(r):
    if r.status == "timeout":
        return f">{r.median:.0f}"
    if r.status == "wrong":
        return "wrong"
    return f"{r.median:.4f}"


def against_peers(job, n, r):
    """'58 x faster than gdal', or more than a bound when every peer that
    gave the right answer ran out of time."""
    peer = fastest_peer(job, n)
    if peer:
        q = peer.median / r.median
        return f"{q:.0f} x faster than {peer.who}" if q >= 1.5 else f"{q:.2f} x as fast as {peer.who}"
    slow = slow_peers(job, n)
    if slow:
        p = min(slow, key=lambda p: p.median)
        return f"more than {p.median / r.median:.0f} x faster than {p.who}"
    return ""


def label(r):
    return f"{r.who}, no sync" if r.kind == "work" else r.who


print(f"machine: {cores} cores; medians of hyperfine runs, page cache warm, each run on a fresh copy")
print("x copy: median / median of dd bs=64K of the same bytes (zap: truncate -s of the same file)")
print("x 65000: median / median of dd bs=65000 of the same bytes (the earlier anchor)")
print("x synced: median / median of dd bs=64K conv=fdatasync (zap: dd cutting the file, then fdatasync)")
print("no sync: the same program with its syncs made no-ops (its own work, without the waits for the disk)")
print("loop: bench/loops.cpp's bare loop of the job, the same bytes and syncs (loop-nosync: without them;"
      " -inplace: the pack written in place)")
print()
kinds = {"suite": 0, "work": 1, "loop": 2, "limit": 3, "peer": 4}
print(f"{'job':<13}{'N':>10}  {'who':<20}{'median s':>10}{'IQR s':>8}{'x copy':>8}{'x 65000':>9}{'x synced':>10}"
      f"{'peak RSS':>11}  against the fastest peer")
sizes = sorted({n for _, n in by})
for n in sizes:
    for job in order:
        if (job, n) not in by:
            continue
        base, synced, old = limit(job, n, False), limit(job, n, True), limit(job, n, False, True)
        for r in sorted(by[(job, n)], key=lambda r: (kinds.get(r.kind, 9), r.status != "ok", r.median)):
            ok = r.status == "ok"
            x_copy = f"{r.median / base:.2f}" if base and ok and r.kind != "limit" else "-"
            if r.kind == "peer" and r.status == "timeout" and base:
                x_copy = f">{r.median / base:.0f}"
            x_old = f"{r.median / old:.2f}" if old and ok and r.kind != "limit" else "-"
            # A bare loop with the programs' syncs is read against the synced copy too.
            with_syncs = r.kind in ("suite", "peer") or (r.kind == "loop" and "nosync" not in r.who)
            x_synced = f"{r.median / synced:.2f}" if synced and ok and with_syncs else "-"
            if r.kind == "peer" and r.status == "timeout" and synced:
                x_synced = f">{r.median / synced:.0f}"
            peers = against_peers(job, n, r) if r.kind == "suite" and ok else ""
            rss = f"{r.rss / MiB:.1f} MiB" if r.rss else "-"
            iqr = f"{r.iqr:.4f}" if ok and r.iqr else "-"
            print(f"{job:<13}{n:>10}  {label(r):<20}{seconds(r):>10}{iqr:>8}{x_copy:>8}{x_old:>9}{x_synced:>10}"
                  f"{rss:>11}  {peers}".rstrip())
    print()

# Growth from 1,000,000 to 10,000,000 and 30,000,000 records: a job that
# grows faster than the copy of its bytes does more than its bytes ask
# somewhere.
for big in (10000000, 30000000):
    if 1000000 not in sizes or big not in sizes:
        continue
    print(f"growth from N = 1000000 to N = {big} (median at {big // 1000000}M / median at 1M; the copy's beside it):")
    for job in suite_jobs:
        ref = limit_run(job, 1000000, False), limit_run(job, big, False)
        copy_growth = f"{ref[1].median / ref[0].median:.2f}" if all(ref) else "-"
        for kind in ("suite", "work"):
            small, large = ours_of(job, 1000000, kind), ours_of(job, big, kind)
            if small and large:
                name = f"{small.who}, no sync" if kind == "work" else small.who
                print(f"  {job:<13}{name:<20}{large.median / small.median:>7.2f}   copy {copy_growth}")
    print()

# The goals, at 1,000,000, 10,000,000 and 30,000,000 records where they were
# run (else at the largest N that was).
goal_sizes = [n for n in sizes if n in (1000000, 10000000, 30000000)] or sizes[-1:]
misses = 0
missed = []


def goal(job, what, met, figure, n=None, run=None, against=None):
    global misses
    misses += not met
    print(f"  {job:<13}{what:<40}{'met' if met else 'MISSED':<8}{figure}")
    if not met and run is not None:
        missed.append((job, n, what, run, against))


for n in goal_sizes:
    print(f"goals at N = {n}:")
    for job in suite_jobs:
        real, work = ours(job, n, "suite"), ours(job, n, "work")
        base, synced = limit(job, n, False), limit(job, n, True)
        plain = plain_goal[job]
        copy = "truncate" if job == "zap" else "dd" if job.startswith("csv-") else "dd64"
        # The zap's syncs are of its header alone: without them it is the
        # same cut, so only the run as it is has goals.
        if work and base and job != "zap":
            q = work.median / base
            goal(job, f"no sync   <= {plain} x {copy}", q <= plain, f"{q:.2f}", n, work, limit_run(job, n, False))
        synced_goal = synced_goals.get(job, 1.3)
        peer_goal = peer_goals.get(job, 10)
        if real and synced:
            q = real.median / synced
            goal(job, f"as it is  <= {synced_goal} x {copy} synced", q <= synced_goal, f"{q:.2f}", n, real,
                 limit_run(job, n, True))
        if real and base:
            q = real.median / base
            # What the sync alone costs the copy: no job that syncs can come
            # under the plain copy by more than that allows.
            note = f" (the sync alone takes the copy to {synced / base:.2f} x)" if synced and q > plain else ""
            goal(job, f"as it is  <= {plain} x {copy}", q <= plain, f"{q:.2f}{note}")
        # A job that is sometimes much slower does not meet its goals by its
        # median: its spread may be no wider than the synced copy's.
        sync_run = limit_run(job, n, True)
        if real and sync_run and sync_run.iqr:
            goal(job, f"spread    <= the synced {copy}'s", real.iqr <= sync_run.iqr,
                 f"IQR {real.iqr:.4f} s ({sync_run.iqr:.4f} s)")
        if job in relative_goals:
            other, times = relative_goals[job]
            theirs = ours(other, n, "suite")
            if real and theirs:
                q = real.median / theirs.median
                goal(job, f"as it is  <= {times} x {other}", q <= times, f"{q:.2f}", n, real, theirs)
        peer = fastest_peer(job, n)
        if job in goal_peer:
            named = [r for r in by[(job, n)] if r.kind == "peer" and r.status == "ok" and r.who == goal_peer[job]]
            peer = named[0] if named else None
        if real and peer:
            against = f"than {peer.who}" if job in goal_peer else "than the fastest peer"
            goal(job, f"{peer_goal} x faster {against}", real.median * peer_goal <= peer.median,
                 f"{peer.median / real.median:.0f} x ({peer.who})")
        elif real and slow_peers(job, n):
            # Every peer that gave an answer in time was wrong: the one that
            # ran out of time bounds the ratio from below.
            p = min(slow_peers(job, n), key=lambda p: p.median)
            if real.median * peer_goal <= p.median:
                goal(job, f"{peer_goal} x faster than the fastest peer", True,
                     f"more than {p.median / real.median:.0f} x ({p.who})")
print("at every N:")
worst = max((r.rss for runs in by.values() for r in runs if r.kind in ("suite", "work")), default=0)
goal("all", "peak RSS < 5 MiB", worst < 5 * MiB, f"{worst / MiB:.1f} MiB")
share = re.search(r"= ([0-9.]+) % of a core", idle)
if share:
    goal("idle form", "processor time < 0.5 % of a core", float(share.group(1)) < 0.5, f"{share.group(1)} %")
print(f"{misses} goal(s) missed")

# Where the time of each missed goal went: user (our own instructions) and
# system (the host's copies into and out of the page cache, the waits for
# the disk are in neither) against the anchor's, and the instructions of
# the job's own work from callgrind.
if missed:
    print()
    print("profile of the missed goals (mean seconds of the timed runs):")
    for job, n, what, run, against in missed:
        line = f"  {job:<13}{n:>9}  {what.split('<=')[0].strip():<9} user {run.user:.3f} s, system {run.system:.3f} s"
        if against and (against.user or against.system):
            line += f"; {against.who} user {against.user:.3f} s, system {against.system:.3f} s"
        if job in profile:
            pn, ir = profile[job]
            line += f"; {ir / pn:.0f} instructions a record (callgrind at {pn})"
        print(line)
if idle:
    print()
    print(idle)
