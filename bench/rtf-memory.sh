#!/usr/bin/env bash
# Peak memory of an RTF export of N rows (default 150,000) of the bench table
# (bench/make-orders.sql): the body waits for the font and colour tables in a
# temporary file once it passes a few megabytes, so the peak stays flat as
# the rows grow. Prints rows, output size and peak resident memory.
#
#   bench/rtf-memory.sh [BUILD_DIR] [ROWS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
shift || true
[ $# -gt 0 ] || set -- 150000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '| rows | RTF file | peak RSS |\n|---|---|---|\n'
for n in "$@"; do
  sqlite3 "$work/bench.sqlite" \
    "CREATE TEMP TABLE bench_n(n); INSERT INTO bench_n VALUES ($n);" ".read $here/make-orders.sql" >/dev/null
  /usr/bin/time -f %M -o "$work/rss" "$build/bin/kvt-export" --db "$work/bench.sqlite" \
    --table orders -o "$work/orders.rtf" --title --no-progress 2>"$work/err" ||
    { cat "$work/err" >&2; exit 1; }
  size=$(stat -c %s "$work/orders.rtf")
  printf '| %s | %s MB | %s MB |\n' "$n" "$((size / 1000000))" "$(( $(cat "$work/rss") / 1024 ))"
done
