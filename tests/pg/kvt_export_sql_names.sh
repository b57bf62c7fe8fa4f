#!/usr/bin/env bash
# Column names that are words of SQL ("order", "select", "user") in a script
# written with --dialect postgresql (the apostrophe quotes values, so the
# names take the double quote): psql loads it and the table holds the row.
set -euo pipefail
: "${KVT_EXPORT:?}" "${KVT_PG_STATE:?}" "${KVT_WORK_DIR:?}"
conninfo=$(cat "$KVT_PG_STATE/conninfo")
work=$KVT_WORK_DIR/sql-names-$$
schema=names_$$
mkdir -p "$work"
sql() { psql -X -q -v ON_ERROR_STOP=1 "$conninfo" "$@"; }
cleanup() {
  sql -c "DROP SCHEMA IF EXISTS $schema CASCADE" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

sqlite3 "$work/src.sqlite" \
  "CREATE TABLE \"order\" (\"order\" INTEGER, \"select\" VARCHAR(10), \"user\" TEXT);
   INSERT INTO \"order\" VALUES (1, 'it''s', 'ann');"
"$KVT_EXPORT" --db "$work/src.sqlite" --table order -o "$work/order.sql" --no-progress \
  --codepage 65001 --dialect postgresql --set AddCreateTable=True
sql -c "CREATE SCHEMA $schema"
{ echo "SET search_path TO $schema;"; cat "$work/order.sql"; } | sql -f - >/dev/null
got=$(sql -At -c "SELECT \"order\", \"select\", \"user\" FROM $schema.\"order\"")
[ "$got" = "1|it's|ann" ] || { echo "FAIL: the table holds '$got'" >&2; exit 1; }
echo "kvt-export --dialect postgresql: SQL words as names load in psql: ok"
