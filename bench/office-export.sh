#!/usr/bin/env bash
# The workbook and document targets: 10,000 rows of ten columns (the bench
# table of make-orders.sql) exported with kvt-export into a workbook of the
# office suite, saved, each run starting (and ending) its own private office;
# the time includes the office's start. Usage:
#   bench/office-export.sh [--rows N] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rows=10000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--rows N] [--runs N]" >&2; exit 2 ;;
  esac
done
"$root/scripts/build.sh" "$root/build" >/dev/null
work=$(mktemp -d /tmp/kvt-office-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
db="$work/bench.sqlite"
sqlite3 "$db" "CREATE TEMP TABLE bench_n(n); INSERT INTO bench_n VALUES ($rows);" ".read $here/make-orders.sql"
echo "| output | run | seconds |"
echo "|---|---|---|"
for out in orders.xlsx orders.xls orders.ods orders.docx; do
  format=excel
  [ "$out" = orders.docx ] && format=word
  for run in $(seq "$runs"); do
    rm -f "$work/$out"
    start=$(date +%s.%N)
    "$root/build/bin/kvt-export" --db "$db" --table orders -o "$work/$out" --format $format \
      --title --no-progress >/dev/null
    end=$(date +%s.%N)
    printf '| %s | %d | %.2f |\n' "$out" "$run" "$(echo "$end - $start" | bc)"
  done
done
