#!/usr/bin/env bash
# Exports a PostgreSQL table of 1,000,000 rows to CSV through the PostgreSQL
# ODBC driver (kvt-export --odbc) and through the native PostgreSQL dataset
# (kvt-export --pg), with the time and the peak memory of each, and compares
# the peak of each with that of the same export of 100,000 rows.
#
# Usage: bench/odbc-export.sh [BUILD_DIR] [ROWS]
#   BUILD_DIR  where kvt-export was built (default: build)
#   ROWS       rows of the large table (default 1000000)
# A private cluster is started for the run (tests/support/pg-cluster.sh) and
# stopped at the end; the exports go to a temporary folder that is removed.
# The driver reads through a cursor on the server (UseDeclareFetch=1, 1,000
# rows at a time, the dataset's own block size); the same export with the
# driver's default, which loads the whole result first, runs for comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-1000000}
small=100000
export_bin=$build/bin/kvt-export
[ -x "$export_bin" ] || { echo "no $export_bin: build kvt-export first" >&2; exit 1; }
driver=$(ls /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so 2>/dev/null | head -n 1 || true)
[ -n "$driver" ] || { echo "no psqlodbcw.so: install odbc-postgresql" >&2; exit 1; }

work=$(mktemp -d /tmp/kvt-bench-odbc.XXXXXX)
state=$work/state
cleanup() {
  bash "$root/tests/support/pg-cluster.sh" stop "$state" || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tests/support/pg-cluster.sh" start "$state"
conninfo=$(cat "$state/conninfo")
port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$conninfo")
password=${conninfo##*password=}
odbc="Driver=$driver;Server=127.0.0.1;Port=$port;Database=kvt;UID=kvt;PWD=$password;BoolsAsChar=0"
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
# user + system of kvt-export alone, steadier than the wall time on a busy
# machine; the server's own work is not in it).
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null
  read -r e u s m <"$work/time"
  echo "$e $(python3 -c "print(f'{$u + $s:.2f}')") $m"
}

# run LABEL TABLE SOURCE-OPTIONS...: one export, measured, kept under LABEL.
declare -A secs cpu kib lines
run() {
  local label=$1 table=$2
  shift 2
  read -r s c k < <(measure "$export_bin" "$@" --table "$table" -o "$work/out.csv" --no-progress)
  secs[$label]=$s
  cpu[$label]=$c
  kib[$label]=$k
  lines[$label]=$(wc -l <"$work/out.csv")
  rm -f "$work/out.csv"
}
cursor=";UseDeclareFetch=1;Fetch=1000"
run odbc-small walk_small --odbc "$odbc$cursor"
run odbc-big walk --odbc "$odbc$cursor"
run pg-small walk_small --pg "$conninfo"
run pg-big walk --pg "$conninfo"
run odbc-loaded walk --odbc "$odbc"

growth() { python3 -c "print(f'{(${kib[$1]} - ${kib[$2]}) * 100 / ${kib[$2]}:+.1f}')"; }
line() { printf '%-44s %8s s  cpu %7s s  peak RSS %7s KiB%s\n' "$1" "${secs[$2]}" "${cpu[$2]}" "${kib[$2]}" "${3:-}"; }
echo "rows exported: ODBC ${lines[odbc-big]}, native ${lines[pg-big]}"
line "kvt-export --odbc, cursor, $small rows" odbc-small
line "kvt-export --odbc, cursor, $rows rows" odbc-big " ($(growth odbc-big odbc-small) % against $small rows)"
line "kvt-export --pg, $small rows" pg-small
line "kvt-export --pg, $rows rows" pg-big " ($(growth pg-big pg-small) % against $small rows)"
line "kvt-export --odbc, driver default, $rows rows" odbc-loaded
[ "${lines[odbc-big]}" = "${lines[pg-big]}" ] || { echo "the two exports differ in rows" >&2; exit 1; }
python3 -c "import sys; sys.exit(0 if ${kib[odbc-big]} <= ${kib[odbc-small]} * 1.10 else 1)" ||
  { echo "peak memory of the ODBC export grew by more than 10 %" >&2; exit 1; }
