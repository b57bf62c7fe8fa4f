#!/usr/bin/env bash
# Exports a PostgreSQL table of 10,000,000 rows to CSV with kvt-export --pg
# and compares the peak memory with that of the same export of 100,000 rows;
# psql's own \copy of the same rows to CSV runs in the same run for the time,
# the two taking turns RUNS times (the medians of wall and CPU time are
# reported, with their ratios).
#
# Usage: bench/pg-export.sh [BUILD_DIR] [ROWS]
#   BUILD_DIR  where kvt-export was built (default: build)
#   ROWS       rows of the large table (default 10000000)
# Environment: RUNS (default 3); OUT_DIR, where the CSV files are written
# (default the temporary folder; /dev/shm leaves the disk out of the times).
# A private cluster is started for the run (tests/support/pg-cluster.sh) and
# stopped at the end; the exports go to a temporary folder that is removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-10000000}
small=100000
export_bin=$build/bin/kvt-export
[ -x "$export_bin" ] || { echo "no $export_bin: build kvt-export first" >&2; exit 1; }

runs=${RUNS:-3}
work=$(mktemp -d /tmp/kvt-bench-pg.XXXXXX)
out=$(mktemp -d "${OUT_DIR:-$work}/kvt-bench-pg-out.XXXXXX")
state=$work/state
cleanup() {
  bash "$root/tests/support/pg-cluster.sh" stop "$state" || true
  rm -rf "$out" "$work"
}
trap cleanup EXIT
bash "$root/tests/support/pg-cluster.sh" start "$state"
conninfo=$(cat "$state/conninfo")
sql() { psql -X -q -v ON_ERROR_STOP=1 "$conninfo" "$@"; }

echo "making the tables ($small and $rows rows) ..." >&2
sql <<SQL
CREATE TABLE walk (id int8 PRIMARY KEY, name varchar(40), amount numeric(12,2),
  ratio float8, day date, stamp timestamp, flag bool, note text);
INSERT INTO walk
  SELECT i, 'Caf\u00e9 n\u00b0' || i, i * 1.25, i / 7.0,
         date '2000-01-01' + (i % 9000), timestamp '2024-01-01' + i * interval '1 second',
         i % 2 = 0, CASE WHEN i % 10 = 0 THEN NULL ELSE 'line one' END
  FROM generate_series(0, $rows - 1) AS i;
CREATE TABLE walk_small AS SELECT * FROM walk WHERE id < $small;
VACUUM ANALYZE walk;
VACUUM ANALYZE walk_small;
SQL

# Runs a command and prints "SECONDS CPU_SECONDS PEAK_RSS_KIB" of it (CPU:
# user + system).
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null
  read -r wall user sys kib <"$work/time"
  echo "$wall $(python3 -c "print(f'{$user + $sys:.2f}')") $kib"
}
median() { tr ' ' '\n' <<<"$*" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

read -r small_s small_cpu small_kib < <(measure "$export_bin" --pg "$conninfo" --table walk_small \
  -o "$out/small.csv" --no-progress --no-title)
big_walls="" big_cpus="" copy_walls="" copy_cpus="" big_kib=0 copy_kib=0
for _ in $(seq 1 "$runs"); do
  read -r s c k < <(measure "$export_bin" --pg "$conninfo" --table walk \
    -o "$out/big.csv" --no-progress --no-title)
  big_walls+=" $s" big_cpus+=" $c"
  [ "$k" -gt "$big_kib" ] && big_kib=$k
  big_lines=$(wc -l <"$out/big.csv")
  rm -f "$out/big.csv"
  read -r s c k < <(measure psql -X -q "$conninfo" -c "\\copy (SELECT * FROM walk) to '$out/copy.csv' csv")
  copy_walls+=" $s" copy_cpus+=" $c"
  [ "$k" -gt "$copy_kib" ] && copy_kib=$k
  copy_lines=$(wc -l <"$out/copy.csv")
  rm -f "$out/copy.csv"
done
big_s=$(median $big_walls) big_cpu=$(median $big_cpus)
copy_s=$(median $copy_walls) copy_cpu=$(median $copy_cpus)

growth=$(python3 -c "print(f'{($big_kib - $small_kib) * 100 / $small_kib:+.1f}')")
ratio=$(python3 -c "print(f'{$big_s / $copy_s:.2f}')")
cat <<REPORT
rows exported                  $big_lines (psql: $copy_lines)
kvt-export, $small rows        ${small_s} s (CPU ${small_cpu} s), peak RSS $small_kib KiB
kvt-export, $rows rows    ${big_s} s (CPU ${big_cpu} s), peak RSS $big_kib KiB ($growth % against $small rows)
psql \\copy ... csv, $rows rows ${copy_s} s (CPU ${copy_cpu} s), peak RSS $copy_kib KiB
time against psql              ${ratio} x (medians of $runs runs each, taking turns; wall:$big_walls / psql:$copy_walls)
REPORT
python3 -c "import sys; sys.exit(0 if $big_kib <= $small_kib * 1.10 else 1)" ||
  { echo "peak memory grew by more than 10 %" >&2; exit 1; }
