#!/usr/bin/env bash
# What a program costs while it waits for a key: kivopack in its entry form,
# in an 80 x 25 tmux pane (a real terminal), left alone for
# BENCH_IDLE_SECONDS (10); its processor time (user + system, from
# /proc/<pid>/stat) as a share of one core. Goal: under 0.5 %.
#   bash bench/idle.sh [build-dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${BENCH_IDLE_SECONDS:-10}
goal=0.5

work=$(mktemp -d)
sock=$work/sock
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# No table name and no BATCH: the form waits for the first key.
cat > "$work/run.sh" <<EOF
cd '$work' && echo \$\$ > pid && exec env -u SOURCE-DBF -u BATCH TERM=xterm-256color LC_ALL=C.UTF-8 '$build/bin/kivopack'
EOF
tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 "sh $work/run.sh"
for _ in $(seq 300); do
  tmux -S "$sock" capture-pane -p 2>/dev/null | grep -q 'F2: Directory\|F10: Continue' && break
  sleep 0.1
done
pid=$(cat "$work/pid")

# utime and stime are fields 14 and 15; the name in parentheses before them
# may hold blanks, so the count starts after it.
ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
hz=$(getconf CLK_TCK)
sleep 1  # the form is drawn; what it cost to get there is not counted
t0=$(date +%s.%N)
c0=$(ticks)
sleep "$seconds"
c1=$(ticks)
t1=$(date +%s.%N)

awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v goal="$goal" 'BEGIN {
  pct = 100 * (c / hz) / (t1 - t0)
  printf "idle form: kivopack waiting for a key, %.3f s of processor time in %.1f s = %.2f %% of a core (goal: under %s %%: %s)\n",
         c / hz, t1 - t0, pct, goal, pct < goal ? "met" : "missed"
}'
