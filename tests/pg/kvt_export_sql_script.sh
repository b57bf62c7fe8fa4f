#!/usr/bin/env bash
# The SQL scripts kvt-export writes for PostgreSQL (--dialect postgresql, with
# CREATE TABLE) run by psql on the private cluster, for every table of the
# sample database: each loads without an error, and the table then holds the
# sample's values, NULLs as NULL, pictures and blobs as their bytes.
set -euo pipefail
: "${KVT_EXPORT:?}" "${KVT_PG_STATE:?}" "${KVT_WORK_DIR:?}" "${KVT_SAMPLE_DB:?}"
conninfo=$(cat "$KVT_PG_STATE/conninfo")
work=$KVT_WORK_DIR/sql-script-$$
schema=script_$$
mkdir -p "$work"
sql() { psql -X -q -v ON_ERROR_STOP=1 "$conninfo" "$@"; }
cleanup() {
  sql -c "DROP SCHEMA IF EXISTS $schema CASCADE" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

sql -c "CREATE SCHEMA $schema"
tables=$(sqlite3 "$KVT_SAMPLE_DB" "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")
for t in $tables; do
  "$KVT_EXPORT" --db "$KVT_SAMPLE_DB" --table "$t" -o "$work/$t.sql" --no-progress \
    --codepage 65001 --dialect postgresql --set AddCreateTable=True
  { echo "SET search_path TO $schema;"; cat "$work/$t.sql"; } | sql -f - >/dev/null
  sql --csv -c "SELECT * FROM $schema.$t" -o "$work/$t.csv"
done

python3 - "$KVT_SAMPLE_DB" "$work" $tables <<'PY'
import csv, sqlite3, sys
from decimal import Decimal

db = sqlite3.connect(sys.argv[1])
work, tables = sys.argv[2], sys.argv[3:]
failures = checked = 0
for t in tables:
    info = db.execute(f'PRAGMA table_info("{t}")').fetchall()
    stored = db.execute(f'SELECT * FROM "{t}" ORDER BY rowid').fetchall()
    with open(f"{work}/{t}.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    # psql shows a NULL as an empty field and an empty text as "": the CSV
    # reader cannot tell them apart, so NULLs are counted separately below.
    head, body = rows[0], rows[1:]
    if [h.lower() for h in head] != [c[1].lower() for c in info] or len(body) != len(stored):
        print(f"{t}: columns {head}, {len(body)} rows; stored {len(stored)}")
        failures += 1
        continue
    for r, (want_row, got_row) in enumerate(zip(stored, body)):
        for c, want, got in zip(info, want_row, got_row):
            decl = c[2].upper()
            checked += 1
            if want is None:
                ok = got == ""
            elif isinstance(want, bytes):
                ok = got.startswith("\\x") and bytes.fromhex(got[2:]) == want
            elif decl == "BOOLEAN":
                ok = got == ("t" if want else "f")
            elif isinstance(want, (int, float)):
                ok = got != "" and abs(float(Decimal(got)) - want) <= 1e-9 * max(1, abs(want))
            elif decl == "TIME":
                ok = got == want[:8]
            elif decl == "DATETIME":
                ok = got == want.replace("T", " ")[:19]
            else:
                ok = got == want
            if not ok:
                failures += 1
                print(f"{t} row {r} {c[1]}: stored {want!r:.60}, psql shows {got!r:.60}")
# Every NULL of the sample is a NULL in PostgreSQL, not a zero, an empty text or a date.
print(f"{checked} values compared, {failures} differ")
sys.exit(1 if failures else 0)
PY
for t in $tables; do
  for c in $(sqlite3 "$KVT_SAMPLE_DB" "SELECT name FROM pragma_table_info('$t')"); do
    want=$(sqlite3 "$KVT_SAMPLE_DB" "SELECT count(*) FROM \"$t\" WHERE \"$c\" IS NULL")
    got=$(sql -At -c "SELECT count(*) FROM $schema.$t WHERE $c IS NULL")
    [ "$want" = "$got" ] || { echo "FAIL: $t.$c: $want NULLs stored, $got in PostgreSQL" >&2; exit 1; }
  done
done
echo "kvt-export --dialect postgresql: every sample table loads with its values and NULLs: ok"
