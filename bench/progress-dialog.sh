#!/usr/bin/env bash
# What the status window costs: the same CSV export of the bench table in a Qt
# program, with the window and without it, in a private X server (Xvfb).
#
#   bench/progress-dialog.sh [--rows 1000000] [--runs 5] [--build DIR] [--work DIR]
#                            [--offscreen] [--interval MS]
#
# The runs alternate (without, with, without, ...) so that a busy machine
# weighs on both and each pair is compared on its own; the medians of the
# wall and processor times and of the pairs' ratios are printed, and the
# median wall-time ratio is checked against the target: at most 5 % more time
# with the window.
# --interval passes the least time between two updates of the window (the
# default 50 ms; 0 shows every record, the cost the interval saves).
# --offscreen runs on Qt's offscreen platform instead of an X server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rows=1000000 runs=5 build="$root/build" work="${TMPDIR:-/tmp}/kvt-bench" offscreen=0 interval=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --offscreen) offscreen=1; shift ;;
    --interval) interval="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "progress-dialog.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench-progress-dialog >/dev/null
mkdir -p "$work"
db="$work/orders-$rows.sqlite"
if [ ! -s "$db" ]; then
  rm -f "$db"
  sqlite3 "$db" "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;" \
    "CREATE TEMP TABLE bench_n(n); INSERT INTO bench_n VALUES ($rows);" ".read $here/make-orders.sql" >/dev/null
fi

# One process per run: the export's own clock, printed by the program.
cat > "$work/progress-runs.sh" <<RUNS
#!/usr/bin/env bash
set -euo pipefail
prog="$build/bin/bench-progress-dialog"
extra="${interval:+--interval $interval}"
"\$prog" "$db" "$work/progress-warmup.csv" >/dev/null
for i in \$(seq $runs); do
  printf 'without\t%s\n' "\$("\$prog" "$db" "$work/progress-off.csv")"
  printf 'with\t%s\n' "\$("\$prog" "$db" "$work/progress-on.csv" --dialog \$extra)"
done
rm -f "$work"/progress-*.csv
RUNS
chmod +x "$work/progress-runs.sh"
if [ "$offscreen" = 1 ]; then
  QT_QPA_PLATFORM=offscreen "$work/progress-runs.sh" > "$work/progress-times.tsv"
  where="offscreen platform"
else
  "$root/scripts/with-xvfb.sh" "$work/progress-runs.sh" > "$work/progress-times.tsv"
  where="Xvfb"
fi

python3 - "$work/progress-times.tsv" "$rows" "$where" "${interval:-50}" <<'PY'
import statistics, sys
path, rows, where, interval = sys.argv[1:]
runs = {"with": [], "without": []}
for line in open(path):
    kind, wall, cpu = line.split()
    runs[kind].append((float(wall), float(cpu)))
on, off = runs["with"], runs["without"]
med = lambda xs: statistics.median(xs)
wall_ratio = med([a[0] / b[0] for a, b in zip(on, off)])
cpu_ratio = med([a[1] / b[1] for a, b in zip(on, off)])
print("CSV export of %s rows (%s, update interval %s ms), %d pairs of runs:" %
      ("{:,}".format(int(rows)), where, interval, len(on)))
print("  without the status window  wall %.2f s  cpu %.2f s (medians)" % (med([r[0] for r in off]), med([r[1] for r in off])))
print("  with the status window     wall %.2f s  cpu %.2f s" % (med([r[0] for r in on]), med([r[1] for r in on])))
print("  with / without, median of the pairs: wall %.3f, cpu %.3f" % (wall_ratio, cpu_ratio))
print("  target (at most 5 %% more time): %s" % ("met" if wall_ratio <= 1.05 else "MISSED"))
sys.exit(0 if wall_ratio <= 1.05 else 1)
PY
