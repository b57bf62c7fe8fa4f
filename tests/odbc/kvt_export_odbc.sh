#!/usr/bin/env bash
# kvt-export --odbc through two real drivers: the PostgreSQL driver on the
# private cluster against psql, and the SQLite driver on the sample database
# against sqlite3. Every column type reaches the CSV export with the values
# the database's own client shows for the same rows (NULLs empty); faults end
# with exit status 1, the driver's diagnostics and no password; a backend
# ended during the export leaves a file closed with its footer.
set -euo pipefail
: "${KVT_EXPORT:?}" "${KVT_PG_STATE:?}" "${KVT_WORK_DIR:?}" "${KVT_SAMPLE_DB:?}"
: "${KVT_PSQLODBC_DRIVER:?}" "${KVT_SQLITEODBC_DRIVER:?}"
conninfo=$(cat "$KVT_PG_STATE/conninfo")
password=${conninfo##*password=}
port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' <<<"$conninfo")
work=$KVT_WORK_DIR/export-odbc-$$
schema=odbc_$$
mkdir -p "$work"
# Every session of this test, psql's and the driver's, runs in one zone that
# is not the server's. Booleans as Booleans; a cursor on the server.
zone=Asia/Kolkata
odbc="Driver=$KVT_PSQLODBC_DRIVER;Server=127.0.0.1;Port=$port;Database=kvt;UID=kvt;PWD=$password"
odbc="$odbc;BoolsAsChar=0;UseDeclareFetch=1;Fetch=500;ConnSettings={SET TimeZone='$zone'}"
sql() { psql -X -q -v ON_ERROR_STOP=1 "$conninfo options='-c TimeZone=$zone'" "$@"; }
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
  d date, t time, ts timestamp, tz timestamptz, c char(6), v varchar(30), tx text, u uuid,
  by bytea);
INSERT INTO $schema."All Types" VALUES
  (-32768, 2147483647, 9000000000000000000, 0.1, -2.5e-10, 123456789.125, '1234.5', true,
   '2024-03-05', '13:45:10', '2024-03-05 13:45:10', '2024-03-05 12:00:00+00', 'ab',
   'Caf\u00e9 "quoted", comma', E'line one\nline two', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',
   '\x00ff41'),
  (0, -1, 1, -0.25, 1e300, -0.001, '-0.05', false,
   '1900-02-28', '00:00:00', '1999-12-31 23:59:59', '2024-07-01 23:30:00-02', 'abcdef',
   '', '', '00000000-0000-0000-0000-000000000000', '\x'),
  (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
SQL

dates=(--field-mask --date-order YMD --date-separator - --four-digit-year --leading-zeros
       --time-separator : --decimal-separator . --thousand-separator , --currency '$')
# Under the field mask a blob shows as "(BLOB)": the bytes come from a second
# export without it.
"$KVT_EXPORT" --odbc "$odbc" --table "$schema.All Types" -o "$work/kvt.csv" --title \
  --codepage 65001 --no-progress "${dates[@]}" --columns i2,i4,i8,f4,f8,n,m,b,d,t,ts,tz,c,v,tx,u
"$KVT_EXPORT" --odbc "$odbc" --table "$schema.All Types" -o "$work/bytes.csv" --title \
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
number = lambda s: float(s) if s else None
same = {
    "i2": str, "i4": str, "i8": str, "f4": number, "f8": number,
    "n": lambda s: Decimal(s) if s else None,
    "m": lambda s: Decimal(s.replace("$", "").replace(",", "")) if s else None,
    "b": lambda s: {"True": "t", "False": "f"}.get(s, s),
    "d": str, "t": str, "ts": str,
    # psql adds the zone's offset; the export shows the same local time.
    "tz": lambda s: s[:19],
    "c": text, "v": text, "tx": text, "u": str,
}
failures = 0
for r, (a, b) in enumerate(zip(ours[1:], theirs[1:]), 1):
    for name, x, y in zip(ours[0], a, b):
        if name == "by":  # psql shows hex, the export the bytes themselves
            got, want = x.encode("latin-1"), bytes.fromhex(y[2:]) if y else b""
        else:
            got, want = same[name](x), same[name](y)
        if got != want:
            print(f"row {r} {name}: export {x!r}, psql {y!r}")
            failures += 1
        if y == "" and x != "":
            print(f"row {r} {name}: NULL exported as {x!r}")
            failures += 1
sys.exit(1 if failures else 0)
PY

# The sample database through the SQLite driver, table by table, against
# sqlite3 -csv. sqlite3 prints a blob as text up to its first zero byte, so
# blob columns are compared with their hex() there.
sqlite_odbc="Driver=$KVT_SQLITEODBC_DRIVER;Database=$KVT_SAMPLE_DB"
for table in $(sqlite3 "$KVT_SAMPLE_DB" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); do
  blobs=$(sqlite3 "$KVT_SAMPLE_DB" "SELECT group_concat(name, ',') FROM pragma_table_info('$table')
                                    WHERE type IN ('BLOB', 'PICTURE')")
  others=$(sqlite3 "$KVT_SAMPLE_DB" "SELECT group_concat(name, ',') FROM pragma_table_info('$table')
                                     WHERE type NOT IN ('BLOB', 'PICTURE')")
  hexes=$(sqlite3 "$KVT_SAMPLE_DB" "SELECT group_concat('hex(' || name || ') AS ' || name, ',')
                                    FROM pragma_table_info('$table') WHERE type IN ('BLOB', 'PICTURE')")
  "$KVT_EXPORT" --odbc "$sqlite_odbc" --table "$table" -o "$work/s-$table.csv" --title \
    --codepage 65001 --no-progress "${dates[@]}" --columns "$others"
  sqlite3 -csv -header "$KVT_SAMPLE_DB" "SELECT $others FROM \"$table\"" >"$work/q-$table.csv"
  if [ -n "$blobs" ]; then
    "$KVT_EXPORT" --odbc "$sqlite_odbc" --table "$table" -o "$work/sb-$table.csv" --title \
      --codepage 65001 --no-progress --columns "$blobs"
    sqlite3 -csv -header "$KVT_SAMPLE_DB" "SELECT $hexes FROM \"$table\"" >"$work/qb-$table.csv"
  fi
  python3 - "$KVT_SAMPLE_DB" "$table" "$work" <<'PY'
import csv, datetime, io, os, sqlite3, sys
db, table, work = sys.argv[1:]

def rows(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")
    return list(csv.reader(io.StringIO(data, newline="")))

types = {r[1]: r[2] for r in sqlite3.connect(db).execute(f'PRAGMA table_info("{table}")')}
ours = rows(f"{work}/s-{table}.csv")
theirs = rows(f"{work}/q-{table}.csv")
blob_ours, blob_theirs = rows(f"{work}/sb-{table}.csv"), rows(f"{work}/qb-{table}.csv")
if blob_ours:
    ours = [a + b for a, b in zip(ours, blob_ours)]
    theirs = [a + b for a, b in zip(theirs, blob_theirs)]
assert ours[0] == theirs[0], (ours[0], theirs[0])
assert len(ours) == len(theirs) > 1, (len(ours), len(theirs))
text = lambda s: s.encode("latin-1").decode("utf-8")
number = lambda s: float(s) if s else None

def blob(s):
    # The driver gives a blob in a column of a type it does not know (PICTURE)
    # as its literal X'..'.
    if s.startswith("X'") and s.endswith("'"):
        return bytes.fromhex(s[2:-1])
    return s.encode("latin-1")

def moment(s):
    # Stored forms vary ("2000-01-01T06:05:04", "12:34:56.789", midnight
    # without its time); the export writes the value in its own format, to
    # the second. Fractions of seconds are checked by the unit tests.
    if not s:
        return None
    if len(s) >= 10 and s[4] == "-":
        return datetime.datetime.fromisoformat(s).replace(microsecond=0)
    return datetime.time.fromisoformat(s).replace(microsecond=0)

same = {"INTEGER": str, "SMALLINT": str, "BIGINT": str, "REAL": number, "NUMERIC(10,2)": number,
        "NUMERIC(8,2)": number, "BOOLEAN": lambda s: {"True": "1", "False": "0"}.get(s, s),
        "DATE": moment, "TIME": moment, "DATETIME": moment}
failures = 0
for r, (a, b) in enumerate(zip(ours[1:], theirs[1:]), 1):
    for name, x, y in zip(ours[0], a, b):
        kind = types[name]
        if kind in ("BLOB", "PICTURE"):
            got, want = blob(x), bytes.fromhex(y)
        else:
            f = same.get(kind, text)
            got, want = f(x), f(y)
        if got != want:
            print(f"{table} row {r} {name} ({kind}): export {x!r}, sqlite3 {y!r}")
            failures += 1
sys.exit(1 if failures else 0)
PY
done

# Faults: status 1, the driver's diagnostics, never the password.
expect_fault "wrong password" 'password authentication failed for user "kvt"' \
  --odbc "Driver=$KVT_PSQLODBC_DRIVER;Server=127.0.0.1;Port=$port;Database=kvt;UID=kvt;PWD=x$password" \
  --table t
expect_fault "missing table" "[42P01] ERROR: relation \"$schema.missing\" does not exist" \
  --odbc "$odbc" --table "$schema.missing"
expect_fault "query error" '[22012] ERROR: division by zero' --odbc "$odbc" --query "SELECT 1/0"
expect_fault "no server" '[08001]' \
  --odbc "Driver=$KVT_PSQLODBC_DRIVER;Server=127.0.0.1;Port=1;Database=kvt;UID=kvt;PWD=$password" --table t
expect_fault "no driver" "Cannot connect to driver 'none.so': [01000]" \
  --odbc "Driver=/nonexistent/none.so;PWD=$password" --table t

# The backend ended while the export runs: the rows so far and the footer.
expect_ended_backend "kvt_odbc_$$" \
  '\[57P01\] FATAL: terminating connection due to administrator command|\[08S01\] server closed the connection unexpectedly' \
  --odbc "$odbc;ConnSettings={SET application_name='kvt_odbc_$$'}"
echo "kvt-export --odbc: types as psql and sqlite3 show them, faults, ended backend: ok"
