#!/usr/bin/env bash
# What kvt-export does to the files it writes over: it never writes over its
# own input, leaves the old file whole when it fails or is stopped, never
# mixes two runs into one file, and streams into pipes and FIFOs.
set -uo pipefail
work="$KVT_WORK_DIR/output_files"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cp "$KVT_BINARY_DIR/korvanta-demo.sqlite" db.sqlite
cp db.sqlite db.ref
ln -s db.sqlite link.sqlite
rows() {  # a query of N rows
  echo "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<$1) SELECT i, 'padding padding padding' AS pad FROM c"
}
export_rows() {  # export_rows N OUT [options]: N rows into OUT as csv with the footer END
  local n=$1 out=$2
  shift 2
  "$KVT_EXPORT" --db db.sqlite --query "$(rows "$n")" -o "$out" --format csv --footer END \
    --no-progress "$@"
}

# The source database and the specification are never written over, by any
# spelling of their path: usage errors, before anything is written.
"$KVT_EXPORT" --db db.sqlite --table orders -o orders.csv --save-spec orders.spec --no-progress \
  2>/dev/null || fail "the specification for the tests"
cp orders.spec spec.ref
refused() {
  local what=$1; shift
  out=$("$KVT_EXPORT" --db db.sqlite --table orders --no-progress "$@" 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "$what: exit $rc ($out)"
  echo "$out" | grep -qF "it would be written over" || fail "$what: message '$out'"
}
refused "-o the database" -o db.sqlite --format csv
refused "-o the database by a link" -o "$work/link.sqlite" --format csv
refused "-o the database by another path" -o ./sub/../db.sqlite --format csv
refused "--save-spec the database" -o x.csv --save-spec ./db.sqlite
refused "-o the specification" --spec orders.spec -o orders.spec --format csv
cmp -s db.sqlite db.ref || fail "the database changed"
cmp -s orders.spec spec.ref || fail "the specification changed"
[ ! -e x.csv ] || fail "a refused run wrote its output"

# A run that fails on a full disk leaves the good file as it was: a tiny
# file system of its own where one can be mounted (a private mount
# namespace), else /dev/full, which fails every write, as the output.
export_rows 10 good.csv 2>/dev/null || fail "the good file"
if unshare -m true 2>/dev/null && command -v mount >/dev/null; then
  KVT_EXPORT="$KVT_EXPORT" unshare -m bash -c '
    mkdir -p small && mount -t tmpfs -o size=64k tmpfs small || exit 3
    cp good.csv small/good.csv
    "$KVT_EXPORT" --db db.sqlite --query "$0" -o small/good.csv --format csv --no-progress \
      2>err; rc=$?
    cmp -s small/good.csv good.csv || exit 4
    [ "$(ls -A small)" = good.csv ] || exit 5
    [ $rc -eq 1 ] && grep -q "No space left" err || exit 6' "$(rows 100000)"
  rc=$?
  [ $rc -eq 3 ] && echo "note: no tmpfs could be mounted; the full disk is /dev/full only"
  [ $rc -eq 0 ] || [ $rc -eq 3 ] || fail "full file system: step $rc ($(cat err 2>/dev/null))"
fi
export_rows 10 /dev/full 2>err; rc=$?
[ $rc -eq 1 ] && grep -q "No space left" err || fail "/dev/full: exit $rc ($(cat err))"

# Two runs into one file at once leave one of their two files, whole.
export_rows 200000 a.ref 2>/dev/null && export_rows 300000 b.ref 2>/dev/null ||
  fail "the reference files"
for _ in 1 2 3; do
  export_rows 200000 both.csv 2>/dev/null &
  first=$!
  export_rows 300000 both.csv 2>/dev/null || fail "the second of two runs at once"
  wait $first || fail "the first of two runs at once"
  cmp -s both.csv a.ref || cmp -s both.csv b.ref || fail "two runs at once mixed their files"
done

# Standard output through a pipe whose reader stops early, and a FIFO.
line=$(timeout 20 "$KVT_EXPORT" --db db.sqlite --query "$(rows 3000000)" -o /dev/stdout \
  --format csv --no-progress 2>err | head -1 | tr -d '\r')
status=("${PIPESTATUS[@]}")
[ "${status[0]}" -eq 1 ] || fail "-o /dev/stdout | head -1: exit ${status[0]} (124: it hung)"
grep -q "Broken pipe" err || fail "-o /dev/stdout | head -1: message '$(cat err)'"
[ "$line" = '"i","pad"' ] || fail "-o /dev/stdout | head -1: first line '$line'"
mkfifo fifo
cat fifo >from-fifo &
reader=$!
timeout 20 "$KVT_EXPORT" --db db.sqlite --table orders -o fifo --format csv --no-progress \
  2>/dev/null || fail "export into a FIFO"
wait $reader
cmp -s from-fifo orders.csv || fail "the FIFO got other bytes than the file"
out=$(timeout 20 "$KVT_EXPORT" --db db.sqlite --table orders -o fifo --format dbase \
  --no-progress 2>&1); rc=$?
[ $rc -eq 1 ] && echo "$out" | grep -q "cannot go back" || fail "dbase into a FIFO: $rc $out"

# SIGTERM in the middle of a run ends it like Ctrl-C: the file is the whole
# export of the rows written so far, footer included, and nothing else is left.
cp good.csv stopped.csv
"$KVT_EXPORT" --db db.sqlite --query "$(rows 20000000)" -o stopped.csv --format csv --footer END \
  --no-progress 2>/dev/null &
run=$!
for _ in $(seq 1 200); do
  compgen -G ".stopped.csv.kvt*" >/dev/null && break
  sleep 0.05
done
sleep 0.3
kill -TERM $run
wait $run; rc=$?
[ $rc -eq 130 ] || fail "SIGTERM: exit $rc"
[ "$(tail -n 1 stopped.csv | tr -d '\r')" = '"END"' ] || fail "SIGTERM: the file has no footer"
[ "$(sed -n 2p stopped.csv | tr -d '\r')" = '1,"padding padding padding"' ] ||
  fail "SIGTERM: the file does not begin with the rows"
! compgen -G ".*.kvt*" >/dev/null || fail "temporary files left: $(ls -A)"

echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[ $failures -eq 0 ]
