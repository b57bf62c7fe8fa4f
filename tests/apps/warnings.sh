#!/usr/bin/env bash
# kvt-export's report of what an export could not write as the source holds
# it: one warning line per kind on standard error with exit status 0 (and
# nowhere else on it), the same lines as errors with exit status 1 under
# --strict; --merge refused
# (status 2, nothing written) for a format that would replace the file; a run
# without rows that writes nothing says so, naming the file it left alone; and
# parts of a longer split left from an earlier run are named.
set -uo pipefail
work="$KVT_WORK_DIR/warnings"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

db="$work/limits.sqlite"
python3 - "$db" <<'EOF'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("CREATE TABLE t (id INTEGER, name TEXT)")
c.executemany("INSERT INTO t VALUES (?, ?)",
              [(1, "plain"), (2, "a\tb"), (3, "x" * 300), (4, "\u0416\u0443\u043a")])
c.execute("CREATE TABLE wide (%s)" % ", ".join("c%d INTEGER" % i for i in range(300)))
c.execute("INSERT INTO wide VALUES (%s)" % ", ".join(str(i) for i in range(300)))
c.commit()
EOF
run() {  # run NAME ARGS...: status in $status, standard error in $work/NAME.err
  local name=$1
  shift
  status=0
  "$KVT_EXPORT" --db "$db" --no-progress --codepage 65001 --legacy-codepage 1252 "$@" \
    2>"$work/$name.err" || status=$?
}
lines() { grep -c "^kvt-export: $2: " "$work/$1.err"; }

# One line for each kind, the kinds of this export only.
run xls --table t -o "$work/t.xls"
[ "$status" -eq 0 ] || fail "xls: exit $status: $(cat "$work/xls.err")"
[ "$(lines xls warning)" -eq 2 ] || fail "xls: not two warning lines: $(cat "$work/xls.err")"
grep -qxF "kvt-export: warning: Texts cut to the 255 characters a cell of the XLS format holds: 1. The first: column name, record 3." \
  "$work/xls.err" || fail "xls: no line for the cut text: $(cat "$work/xls.err")"
grep -qxF "kvt-export: warning: Characters written as '?' (code page 1252 of the XLS output cannot hold them): 3. The first: column name, record 4." \
  "$work/xls.err" || fail "xls: no line for the replaced characters: $(cat "$work/xls.err")"
# Told once: the closing message leaves them to these lines.
[ "$(grep -c "Texts cut to the 255" "$work/xls.err")" -eq 1 ] ||
  fail "xls: the cut text told more than once: $(cat "$work/xls.err")"

run wide --table wide -o "$work/wide.wk1"
[ "$status" -eq 0 ] && grep -qF "warning: Columns left out: 44 (the WKS format holds 256). The first: column c256." \
  "$work/wide.err" || fail "wk1: exit $status: $(cat "$work/wide.err")"

run text --table t -o "$work/t.txt" --format text
[ "$status" -eq 0 ] && [ "$(lines text warning)" -eq 1 ] &&
  grep -qF "split their record (no text qualifier): 1. The first: column name, record 2." "$work/text.err" ||
  fail "text: exit $status: $(cat "$work/text.err")"
run csv --table t -o "$work/t.csv"
[ "$status" -eq 0 ] && ! grep -q "^kvt-export: warning" "$work/csv.err" || fail "csv quotes the tab: $(cat "$work/csv.err")"

# --strict: the same lines, as errors.
run strict --table t -o "$work/strict.xls" --strict
[ "$status" -eq 1 ] && [ "$(lines strict error)" -eq 2 ] && [ "$(lines strict warning)" -eq 0 ] ||
  fail "--strict: exit $status: $(cat "$work/strict.err")"
run strict-clean --table t --columns id -o "$work/clean.xls" --strict
[ "$status" -eq 0 ] || fail "--strict without a loss: exit $status: $(cat "$work/strict-clean.err")"

# --merge: refused before anything is written where the file would be replaced.
for ext in xls dbf html xlsx; do
  run "merge-$ext" --table t -o "$work/merge.$ext" --merge
  [ "$status" -eq 2 ] && [ ! -e "$work/merge.$ext" ] &&
    grep -qF "cannot append to a file and would replace it" "$work/merge-$ext.err" ||
    fail "--merge to $ext: exit $status: $(cat "$work/merge-$ext.err")"
done
run merge-csv --table t --columns id -o "$work/t.csv" --merge --no-title
[ "$status" -eq 0 ] && [ "$(grep -c . "$work/t.csv")" -eq 9 ] || fail "--merge to csv: exit $status"

# No rows, nothing written: said as such, the older file left alone.
printf 'older\n' >"$work/empty.txt"
run empty --query "SELECT id FROM t WHERE id < 0" -o "$work/empty.txt" --set ExportIfEmpty=false
[ "$status" -eq 0 ] &&
  grep -qxF "There were no rows to export: nothing was written, and $work/empty.txt was left as it was." \
    "$work/empty.err" && ! grep -q "successfully generated" "$work/empty.err" &&
  [ "$(cat "$work/empty.txt")" = older ] || fail "no rows: exit $status: $(cat "$work/empty.err")"

# A shorter split than the last names the parts it left.
run split4 --table t --columns id -o "$work/part.csv" --rows-per-file 1
run split2 --query "SELECT id FROM t WHERE id <= 2" -o "$work/part.csv" --rows-per-file 1
grep -qxF "kvt-export: warning: Files from an earlier run with more parts are still there: $work/part002.csv, $work/part003.csv." \
  "$work/split2.err" && [ "$status" -eq 0 ] || fail "old parts: exit $status: $(cat "$work/split2.err")"

[ "$failures" -eq 0 ] && echo "warnings: all checks passed"
exit $((failures > 0))
