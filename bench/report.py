"""Prints the benchmark table from results.tsv: one line per job and size."""
import collections
import sys

rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
cores = sys.argv[2]
by = collections.defaultdict(dict)
for job, n, kind, median, rss, _ in rows:
    by[(job, int(n))][kind] = (float(median), int(rss or 0))

dd = {}
for (job, n), kinds in by.items():
    if "dd" in kinds:
        dd[(job, n)] = kinds["dd"][0]

# Which copy of the same bytes each job is measured against.
limit_of = {"load": "copy-text", "export": "copy-table", "append": "copy-table",
            "pack-every10": "copy-table", "pack-first": "copy-table", "zap": "copy-table"}

print(f"machine: {cores} cores; medians of hyperfine runs, page cache warm")
print(f"{'job':<14}{'N':>10}  {'who':<11}{'median s':>10}{'x dd':>8}{'x best peer':>12}{'peak RSS':>11}")
for (job, n) in sorted(by, key=lambda k: (k[1], k[0])):
    kinds = by[(job, n)]
    peers = {k: v for k, v in kinds.items() if k not in ("suite", "dd", "cp", "cat")}
    best_peer = min((v[0] for v in peers.values()), default=None)
    base = dd.get((limit_of.get(job, job), n))
    for who, (median, rss) in sorted(kinds.items(), key=lambda kv: kv[1][0]):
        x_dd = f"{median / base:.2f}" if base else "-"
        x_peer = f"{median / best_peer:.3f}" if best_peer and who == "suite" else "-"
        print(f"{job:<14}{n:>10}  {who:<11}{median:>10.4f}{x_dd:>8}{x_peer:>12}{rss / 1024:>9.1f} MiB")
