"""Prints the benchmark table from results.tsv, then the goals met or missed.

    report.py results.tsv CORES

Columns: job, N, who, median seconds, the ratio to the physical limit of the
same job (dd bs=65000 of the same file; for the zap, truncate(1) of the same
file), the ratio to the fastest peer that gave the right answer, peak
resident memory.
"""
import collections
import sys

MiB = 1024 * 1024
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
cores = sys.argv[2] if len(sys.argv) > 2 else "?"

Run = collections.namedtuple("Run", "kind who median rss status")
by = collections.defaultdict(list)
for job, n, kind, who, median, rss, status, _cmd in rows:
    by[(job, int(n))].append(Run(kind, who, float(median), int(rss or 0) * 1024, status))

# The limit each job is measured against, and which run of it.
limit_of = {"load": ("copy-text", "dd"), "export": ("copy-table", "dd"),
            "append": ("copy-table", "dd"), "pack-every10": ("copy-table", "dd"),
            "pack-first": ("copy-table", "dd"), "zap": ("cut-table", "truncate")}
order = ["copy-table", "copy-text", "cut-table", "load", "export", "append",
         "pack-every10", "pack-first", "zap"]


def limit(job, n):
    ref = limit_of.get(job)
    if not ref:
        return None
    for r in by.get((ref[0], n), []):
        if r.who == ref[1] and r.status == "ok":
            return r.median
    return None


def best_peer(job, n):
    ok = [r.median for r in by[(job, n)] if r.kind == "peer" and r.status == "ok"]
    return min(ok) if ok else None


def seconds(r):
    if r.status == "timeout":
        return f">{r.median:.0f}"
    if r.status == "wrong":
        return "wrong"
    return f"{r.median:.4f}"


print(f"machine: {cores} cores; medians of hyperfine runs, page cache warm, each run on a fresh copy")
print("x limit: median / median of dd bs=65000 of the same file (zap: truncate -s of the same file)")
print("x best peer: median / median of the fastest peer with the right record count")
print()
print(f"{'job':<13}{'N':>10}  {'who':<11}{'median s':>10}{'x limit':>9}{'x best peer':>13}{'peak RSS':>12}")
sizes = sorted({n for _, n in by})
for n in sizes:
    for job in order:
        if (job, n) not in by:
            continue
        base = limit(job, n)
        peer = best_peer(job, n)
        for r in sorted(by[(job, n)], key=lambda r: (r.kind != "suite", r.status != "ok", r.median)):
            ok = r.status == "ok"
            x_limit = f"{r.median / base:.2f}" if base and ok and r.kind != "limit" else "-"
            if r.kind == "peer" and r.status == "timeout" and base:
                x_limit = f">{r.median / base:.0f}"
            x_peer = "-"
            if r.kind == "suite" and ok:
                if peer:
                    x_peer = f"{r.median / peer:.4f}"
                else:
                    slow = [p.median for p in by[(job, n)] if p.kind == "peer" and p.status == "timeout"]
                    if slow:
                        x_peer = f"<{r.median / min(slow):.4f}"
            rss = f"{r.rss / MiB:.1f} MiB" if r.rss else "-"
            print(f"{job:<13}{n:>10}  {r.who:<11}{seconds(r):>10}{x_limit:>9}{x_peer:>13}{rss:>12}")
    print()

# The goals, checked on the largest N of at most 1,000,000 that was run.
goal_n = max([n for n in sizes if n <= 1000000], default=max(sizes, default=None))
print(f"goals at N = {goal_n}:")
misses = 0
for job in order[3:]:
    runs = [r for r in by.get((job, goal_n), []) if r.kind == "suite" and r.status == "ok"]
    if not runs:
        continue
    r = runs[0]
    notes = []
    base = limit(job, goal_n)
    if job != "zap" and base:
        notes.append(("x limit <= 1.3", r.median / base <= 1.3, f"{r.median / base:.2f}"))
    peer = best_peer(job, goal_n)
    if peer:
        notes.append(("10x faster than the best peer", r.median * 10 <= peer, f"{peer / r.median:.0f}x"))
    if job == "zap":
        small = [p for p in by.get((job, min(sizes)), []) if p.kind == "suite" and p.status == "ok"]
        if small and min(sizes) < goal_n:
            q = r.median / small[0].median
            notes.append((f"within 2x of N = {min(sizes)}", q <= 2, f"{q:.2f}x"))
    for line in notes:
        misses += not line[1]
        print(f"  {job:<13}{line[0]:<32}{'met' if line[1] else 'MISSED':<8}{line[2]}")
worst = max((r.rss for runs in by.values() for r in runs if r.kind == "suite"), default=0)
print(f"  {'all':<13}{'peak RSS < 5 MiB':<32}{'met' if worst < 5 * MiB else 'MISSED':<8}{worst / MiB:.1f} MiB")
misses += worst >= 5 * MiB
print(f"{misses} goal(s) missed")
