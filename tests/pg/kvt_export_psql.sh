#!/usr/bin/env bash
# kvt-export --pg against psql on the private cluster: every column type
# reaches the CSV export with the values psql shows for the same rows (NULLs
# empty, timestamptz in the session's zone); faults end with exit status 1,
# the server's message and no password; a backend ended during the export
# leaves a file closed with its footer; --list-tables names what --table takes.
set -euo pipefail
: "${KVT_EXPORT:?}" "${KVT_PG_STATE:?}" "${KVT_WORK_DIR:?}"
conninfo=$(cat "$KVT_PG_STATE/conninfo")
password=${conninfo##*password=}
work=$KVT_WORK_DIR/export-psql-$$
schema=cli_$$
mkdir -p "$work"
# Every session of this test, psql's and kvt-export's, runs in one zone that
# is not the server's.
zoned="$conninfo options='-c TimeZone=Asia/Kolkata'"
sql() { psql -X -q -v ON_ERROR_STOP=1 "$zoned" "$@"; }
cleanup() {
  sql -c "DROP SCHEMA IF EXISTS $schema CASCADE" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/export-faults.sh"

sql <<SQL
CREATE SCHEMA $schema;
CREATE TABLE $schema."All Types" (
  i2 int2, i4 int4, i8 int8, f4 float4, f8 float8, n numeric(12,3), m money, b bool,
  d date, t time, ts timestamp, tz timestamptz, c char(6), v varchar(30), tx text, by bytea);
INSERT INTO $schema."All Types" VALUES
  (-32768, 2147483647, 9000000000000000000, 1.5, -2.5e-10, 123456789.125, '1234.5', true,
   '2024-03-05', '13:45:10', '2024-03-05 13:45:10', '2024-03-05 12:00:00+00', 'ab',
   'Caf\u00e9 "quoted", comma', E'line one\nline two', '\x00ff41'),
  (0, -1, 1, -0.25, 1e300, -0.001, '-0.05', false,
   '1900-02-28', '00:00:00', '1999-12-31 23:59:59', '2024-07-01 23:30:00-02', 'abcdef',
   '', '', '\x'),
  (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
SQL

# --list-tables: every table as --table takes it back, with its rows.
sql -c "CREATE TABLE $schema.\"q1.orders\" (x int); INSERT INTO $schema.\"q1.orders\" VALUES (1), (2)"
"$KVT_EXPORT" --pg "$zoned" --list-tables >"$work/tables"
grep -qxF "$schema.All Types: 3 rows" "$work/tables" || fail "--list-tables: $(cat "$work/tables")"
grep -qxF "$schema.\"q1.orders\": 2 rows" "$work/tables" || fail "--list-tables: $(cat "$work/tables")"
"$KVT_EXPORT" --pg "$zoned" --table "$schema.\"q1.orders\"" -o - --format csv --no-title >"$work/q1"
[ "$(tr -d '\r' <"$work/q1")" = "$(printf '1\n2')" ] || fail "a listed name read back: $(cat "$work/q1")"

dates=(--field-mask --date-order YMD --date-separator - --four-digit-year --leading-zeros
       --time-separator : --decimal-separator . --thousand-separator , --currency '$')
# Under the field mask a blob shows as "(BLOB)": the bytes come from a second
# export without it.
"$KVT_EXPORT" --pg "$zoned" --table "$schema.All Types" -o "$work/kvt.csv" --title \
  --codepage 65001 --no-progress "${dates[@]}" --columns i2,i4,i8,f4,f8,n,m,b,d,t,ts,tz,c,v,tx
"$KVT_EXPORT" --pg "$zoned" --table "$schema.All Types" -o "$work/bytes.csv" --title \
  --codepage 65001 --no-progress --columns by
sql --csv -c "SELECT * FROM $schema.\"All Types\"" -o "$work/psql.csv"

python3 - "$work/kvt.csv" "$work/bytes.csv" "$work/psql.csv" <<'PY'
import csv, io, sys
from decimal import Decimal

def rows(path):
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")  # bytea cells hold raw bytes
    return list(csv.reader(io.StringIO(data, newline="")))

ours = [a + b for a, b in zip(rows(sys.argv[1]), rows(sys.argv[2]))]
theirs = rows(sys.argv[3])
assert ours[0] == theirs[0], (ours[0], theirs[0])
assert len(ours) == len(theirs) == 4, (len(ours), len(theirs))
text = lambda s: s.encode("latin-1").decode("utf-8")
money = lambda s: Decimal(s.replace("$", "").replace(",", "")) if s else None
same = {
    "i2": str, "i4": str, "i8": str,
    "f4": lambda s: float(s) if s else None, "f8": lambda s: float(s) if s else None,
    "n": lambda s: Decimal(s) if s else None, "m": money,
    "b": lambda s: {"True": "t", "False": "f"}.get(s, s),
    "d": str, "t": str, "ts": str,
    # psql adds the zone's offset; the export shows the same local time.
    "tz": lambda s: s[:19],
    "c": text, "v": text, "tx": text,
    "by": lambda s: bytes.fromhex(s[2:]) if s.startswith("\\x") else s.encode("latin-1"),
}
failures = 0
for r, (a, b) in enumerate(zip(ours[1:], theirs[1:]), 1):
    for name, x, y in zip(ours[0], a, b):
        f = same[name]
        # bytea: psql shows hex, the export the bytes themselves.
        want = bytes.fromhex(y[2:]) if name == "by" and y else f(y)
        got = x.encode("latin-1") if name == "by" else f(x)
        if got != want:
            print(f"row {r} {name}: export {x!r}, psql {y!r}")
            failures += 1
        if y == "" and x != "":
            print(f"row {r} {name}: NULL exported as {x!r}")
            failures += 1
sys.exit(1 if failures else 0)
PY

# NOT NULL columns reach an SQL script's CREATE TABLE, and sqlite3 keeps them.
sql -c "CREATE TABLE $schema.nn (a int4 NOT NULL, b text, c varchar(10) NOT NULL)"
sql -c "INSERT INTO $schema.nn VALUES (1, NULL, 'x')"
"$KVT_EXPORT" --pg "$zoned" --table "$schema.nn" -o "$work/nn.sql" --format sql --no-progress \
  --set AddCreateTable=True --set TableName=nn
sqlite3 -bail "$work/nn.sqlite" <"$work/nn.sql" || fail "sqlite3 cannot run the NOT NULL script"
notnull=$(sqlite3 "$work/nn.sqlite" "SELECT group_concat(name || '=' || \"notnull\", ' ') FROM pragma_table_info('nn')")
[ "$notnull" = "a=1 b=0 c=1" ] || fail "NOT NULL columns in the script's table: $notnull"

# Faults: status 1, the server's own message, never the password.
port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$conninfo")
expect_fault "wrong password" 'password authentication failed for user "kvt"' \
  --pg "host=127.0.0.1 port=$port dbname=kvt user=kvt password=x$password" --table t
expect_fault "missing table" "relation \"$schema.missing\" does not exist" \
  --pg "$conninfo" --table "$schema.missing"
expect_fault "query error" 'division by zero' --pg "$conninfo" --query "SELECT 1/0"
expect_fault "no server" 'Connection refused' \
  --pg "postgresql://kvt:$password@127.0.0.1:1/kvt" --table t

# The backend ended while the export runs: the rows so far and the footer.
expect_ended_backend "korvanta" "terminating connection due to administrator command" \
  --pg "$conninfo"
echo "kvt-export --pg: types as psql shows them, faults, ended backend: ok"
