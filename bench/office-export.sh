#!/usr/bin/env bash
# The workbook and document targets: ROWS rows of ten columns (the bench
# table of make-orders.sql, 10,000 by default) exported with kvt-export into
# workbooks of the office suite (.xlsx, .xls, .ods), and DOC_ROWS rows (1,000)
# into documents (.docx, .odt), each run starting and ending its own private
# office; the times include the office's start. Usage:
#   bench/office-export.sh [--rows N] [--doc-rows N] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rows=10000
doc_rows=1000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows=$2; shift 2 ;;
    --doc-rows) doc_rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--rows N] [--doc-rows N] [--runs N]" >&2; exit 2 ;;
  esac
done
"$root/scripts/build.sh" "$root/build" >/dev/null
work=$(mktemp -d /tmp/kvt-office-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
make_table() {
  rm -f "$2"
  sqlite3 "$2" "CREATE TEMP TABLE bench_n(n); INSERT INTO bench_n VALUES ($1);" ".read $here/make-orders.sql"
}
make_table "$rows" "$work/sheet.sqlite"
make_table "$doc_rows" "$work/doc.sqlite"
echo "| output | rows | run | seconds |"
echo "|---|---|---|---|"
for out in orders.xlsx orders.xls orders.ods orders.docx orders.odt; do
  case "$out" in
    *.docx|*.odt) format=word; db="$work/doc.sqlite"; n=$doc_rows ;;
    *) format=excel; db="$work/sheet.sqlite"; n=$rows ;;
  esac
  for run in $(seq "$runs"); do
    rm -f "$work/$out"
    start=$(date +%s.%N)
    if ! "$root/build/bin/kvt-export" --db "$db" --table orders -o "$work/$out" --format $format \
         --title --no-progress >/dev/null 2>"$work/err"; then
      echo "$out: the export failed: $(cat "$work/err")" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    printf '| %s | %d | %d | %.2f |\n' "$out" "$n" "$run" "$(echo "$end - $start" | bc)"
  done
done
