#!/usr/bin/env bash
# Export benchmark: kvt-export against the tools a user would pick instead.
#
#   bench/run.sh [--rows "100000 1000000"] [--runs 3] [--warmup 1]
#                [--formats "csv spss xls"] [--skip "excel word"]
#                [--build DIR] [--no-build] [--work DIR] [--no-setup]
#
# For each row count it builds the table `orders` (bench/make-orders.sql), then
# times, several runs each (hyperfine; the median is reported), kvt-export in
# every format `kvt-export --list-formats` prints (but the clipboard) and the
# yardsticks on the same table: `sqlite3 -csv`, PSPP turning that CSV into a
# .sav file, and bench-xlsx (libxlsxwriter in constant-memory mode). The CSV
# export runs again under a pseudo-terminal, with and without progress. One
# more run of each under /usr/bin/time gives the peak resident memory. The tables
# go to standard output and to WORK/results.md. --no-build takes the programs
# in DIR/bin as they are (a copy of a build, with LD_LIBRARY_PATH naming its
# libraries, keeps measuring while the tree is rebuilt).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rows="100000 1000000"
runs=3
warmup=1
skip=""
build_it=1
build="$root/build"
work="${TMPDIR:-/tmp}/kvt-bench"
setup=1
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --formats) only="$2"; shift 2 ;;
    --skip) skip="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --no-build) build_it=0; shift ;;
    --no-setup) setup=0; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done

if [ "$setup" = 1 ]; then "$root/scripts/setup.sh"; fi
for tool in hyperfine sqlite3 pspp python3 script /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

if [ "$build_it" = 1 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j2 --target kvt-export bench-xlsx >/dev/null
fi
kvt="$build/bin/kvt-export"
xlsx="$build/bin/bench-xlsx"

# Formats that hold fewer rows than the table are split into files of this many records.
split_rows() {
  case "$1" in
    xls) echo 16384 ;;
    wks|quattro) echo 8192 ;;
    *) echo 0 ;;
  esac
}

mkdir -p "$work"
results="$work/measurements.tsv"
printf 'rows\tname\tmedian_s\tcpu_s\tmin_s\tmax_s\tbytes\tpeak_kib\n' > "$results"

# measure ROWS NAME OUTGLOB COMMAND: times COMMAND (a shell command line);
# OUTGLOB names the files it writes (their sizes are summed).
measure() {
  local n="$1" name="$2" outglob="$3" cmd="$4"
  local json="$work/$name-$n.json"
  echo "bench: $name, $n rows" >&2
  hyperfine --runs "$runs" --warmup "$warmup" --style none --export-json "$json" \
    --prepare "rm -f $outglob" "$cmd" >/dev/null
  rm -f $outglob
  /usr/bin/time -f '%M' -o "$work/peak" sh -c "$cmd" >/dev/null
  local peak
  peak=$(tail -1 "$work/peak")
  local bytes
  bytes=$(cat $outglob 2>/dev/null | wc -c)
  python3 - "$json" "$n" "$name" "$bytes" "$peak" >> "$results" <<'PY'
import json, sys, statistics
path, n, name, size, peak = sys.argv[1:]
r = json.load(open(path))["results"][0]
times = r["times"]
print("\t".join([n, name, "%.4f" % statistics.median(times), "%.4f" % (r["user"] + r["system"]),
                 "%.4f" % min(times), "%.4f" % max(times), size, peak]))
PY
}

formats=$("$kvt" --list-formats | grep -vx clipboard)
if [ -n "$only" ]; then formats=$(echo "$formats" | grep -xF -f <(tr ' ' '\n' <<<"$only")); fi
if [ -n "$skip" ]; then formats=$(echo "$formats" | grep -vxF -f <(tr ' ' '\n' <<<"$skip")); fi
for n in $rows; do
  db="$work/orders-$n.sqlite"
  if [ ! -s "$db" ]; then
    rm -f "$db"
    sqlite3 "$db" "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;" \
      "CREATE TEMP TABLE bench_n(n); INSERT INTO bench_n VALUES ($n);" ".read $here/make-orders.sql" >/dev/null
  fi
  out="$work/out-$n"
  rm -rf "$out"
  mkdir -p "$out"

  # Yardsticks.
  measure "$n" sqlite3-csv "$out/anchor.csv" "sqlite3 -csv '$db' 'SELECT * FROM orders' > '$out/anchor.csv'"
  sqlite3 -csv "$db" 'SELECT * FROM orders' > "$out/anchor.csv"
  cat > "$out/anchor.sps" <<EOF
GET DATA /TYPE=TXT /FILE='$out/anchor.csv' /ENCODING='UTF-8' /ARRANGEMENT=DELIMITED
  /DELCASE=LINE /FIRSTCASE=1 /DELIMITERS="," /QUALIFIER='"'
  /VARIABLES= id F10.0 name A20 city A20 amount F12.2 quantity F8.0 order_date SDATE10
              shipped_at YMDHMS19 paid F1.0 memo A60 price F10.2.
SAVE OUTFILE='$out/anchor.sav'.
EOF
  measure "$n" pspp "$out/anchor.sav" "pspp -O format=txt -o /dev/null '$out/anchor.sps'"
  measure "$n" libxlsxwriter "$out/anchor.xlsx" "'$xlsx' '$db' orders '$out/anchor.xlsx'"

  # Every format of this build.
  for f in $formats; do
    split=$(split_rows "$f")
    opts=""
    [ "$split" != 0 ] && opts="--rows-per-file $split"
    files="$out/orders*.$f"
    [ "$f" = paradox ] && files="$files $out/orders.mb"  # its blob file
    measure "$n" "$f" "$files" \
      "'$kvt' --db '$db' --table orders --format $f -o '$out/orders.$f' --no-progress $opts"
  done
  # The table target's other table kinds (Paradox is the format "paradox"
  # itself): a dBase table with its memo file, and an ASCII table of the
  # columns a fixed-width line holds (the memo is not one of them).
  if [ -z "$only" ] || grep -qx paradox <<<"$formats"; then
    measure "$n" paradox-dbase "$out/orders-tt.dbf $out/orders-tt.fpt" \
      "'$kvt' --db '$db' --table orders --format paradox -o '$out/orders-tt.dbf' --no-progress"
    measure "$n" paradox-ascii "$out/orders-tt.txt $out/orders-tt.sch" \
      "'$kvt' --db '$db' --table orders --format paradox -o '$out/orders-tt.txt' --no-progress \
       --columns id,name,city,amount,quantity,order_date,shipped_at,paid,price"
  fi
  # Progress updates and the cancelled-flag poll: the same CSV export with
  # the status kept up to date on every record, standard error a
  # pseudo-terminal (script(1)) so that the status line is drawn, against
  # the export without progress under the same pseudo-terminal.
  measure "$n" csv-pty "$out/pty.csv" \
    "script -qec \"'$kvt' --db '$db' --table orders --format csv -o '$out/pty.csv' --no-progress\" /dev/null"
  measure "$n" csv+progress "$out/progress.csv" \
    "script -qec \"'$kvt' --db '$db' --table orders --format csv -o '$out/progress.csv'\" /dev/null"
done

python3 "$here/report.py" "$results" | tee "$work/results.md"
