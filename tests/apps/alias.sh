#!/usr/bin/env bash
# kvt-tables and kvt-export over database aliases: the alias list, the tables
# of an alias, and an export by alias that gives the same file as the export
# of the same table from the sample SQLite database.
set -uo pipefail
work="$KVT_WORK_DIR/alias"
rm -rf "$work"
mkdir -p "$work/config/korvanta"
export XDG_CONFIG_HOME="$work/config"
demo="$KVT_BINARY_DIR/kvtdemo"
db="$KVT_BINARY_DIR/korvanta-demo.sqlite"
printf 'copy=%s\nsample = %s\n' "$demo" "$db" >"$XDG_CONFIG_HOME/korvanta/aliases.ini"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

aliases=$("$KVT_TABLES" --aliases) || fail "kvt-tables --aliases"
expected=$(printf 'KVTDEMO\t%s\ncopy\t%s\nsample\t%s' "$demo" "$demo" "$db")
[ "$aliases" = "$expected" ] || fail "aliases: got '$aliases'"

# The dBase tables hold the rows of the SQLite tables.
want=$("$KVT_TABLES" "$db" | awk -F': ' '{print toupper($1) ".DBF: " $2}' | sort)
got=$("$KVT_TABLES" --alias KVTDEMO | sort)
[ -n "$want" ] && [ "$got" = "$want" ] || fail "tables of KVTDEMO: '$got', wanted '$want'"
[ "$("$KVT_TABLES" copy | sort)" = "$want" ] || fail "kvt-tables copy differs from --alias KVTDEMO"
[ "$("$KVT_TABLES" --alias sample)" = "$("$KVT_TABLES" "$db")" ] || fail "tables of the alias sample"

# The same text export by alias and from the database file.
for t in customers industry; do
  T=$(echo "$t" | tr a-z A-Z).DBF
  "$KVT_EXPORT" --alias copy --table "$T" -o "$work/$t-alias.txt" --format text --title \
      --no-progress --codepage 1252 2>>"$work/log" || fail "export of $T by alias"
  "$KVT_EXPORT" --db "$db" --table "$t" -o "$work/$t-db.txt" --format text --title \
      --no-progress --codepage 1252 2>>"$work/log" || fail "export of $t from the file"
done
# Column titles are the dBase field names (ten characters at most); the rows
# match. (Customers keeps Null numbers, which a dBase table stores as 0.)
cmp -s <(tail -n +2 "$work/industry-alias.txt") <(tail -n +2 "$work/industry-db.txt") ||
  fail "industry by alias and from the file differ: $(diff "$work/industry-alias.txt" "$work/industry-db.txt" | head -5)"
[ "$(wc -l <"$work/customers-alias.txt")" = "$(wc -l <"$work/customers-db.txt")" ] ||
  fail "customers by alias and from the file have different numbers of lines"
"$KVT_EXPORT" --alias sample --query "SELECT COUNT(*) AS n FROM orders" -o "$work/n.txt" \
    --format text --no-progress 2>>"$work/log" || fail "query by alias of an SQLite file"
[ "$(tail -n 1 "$work/n.txt" | tr -d '\r')" = "30" ] || fail "query by alias: $(cat "$work/n.txt")"

# Mistakes are usage errors with a message.
check_usage() {
  local what=$1; shift
  out=$("$KVT_EXPORT" "$@" -o "$work/x.txt" --no-progress 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "$what: exit $rc ($out)"
  echo "$out" | grep -qF -- "$want_message" || fail "$what: message '$out'"
}
want_message="no alias 'nope'"; check_usage "unknown alias" --alias nope --table X.DBF
want_message="--query needs an alias of an SQLite file"
check_usage "query on a folder" --alias copy --query "SELECT 1"
want_message="give only one of"; check_usage "two sources" --alias copy --db "$db" --table x
out=$("$KVT_TABLES" --alias nope 2>&1); [ $? -eq 2 ] || fail "kvt-tables --alias nope: $out"

echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[ $failures -eq 0 ]
