#!/usr/bin/env python3
"""Every table of the sample database exported into one desktop database (an
SQLite 3 file) by kvt-export and read back by the sqlite3 program: the
columns with the engine's type names and NOT NULL, every value with Nulls
for empty values; then a merge under the table's name in capitals appends
the records to the existing mixed-case table without new fields."""

import json
import os
import subprocess
import sys

sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

chk = sample.Checker("access_target")
db = sample.connect()
out = chk.path("sample.mdb")
if os.path.exists(out):
    os.remove(out)

DECLARED = {"INTEGER": "LONG", "SMALLINT": "SHORT", "BIGINT": "BIGINT", "REAL": "DOUBLE",
            "MONEY": "CURRENCY", "CURRENCY": "CURRENCY", "BOOLEAN": "BIT", "DATE": "DATETIME",
            "TIME": "DATETIME", "DATETIME": "DATETIME", "TEXT": "LONGTEXT", "BLOB": "LONGBINARY",
            "PICTURE": "LONGBINARY"}


def declared(decl):
    """The declaration the export gives a sample column's type."""
    base = decl.split("(")[0].strip()
    if base in ("VARCHAR", "CHAR"):
        return "TEXT" + decl[len(base):].replace(" ", "")
    if base == "NUMERIC":
        return "DOUBLE"
    return DECLARED[base]


def sqlite3_json(sql):
    r = subprocess.run(["sqlite3", "-json", out, sql], capture_output=True, text=True)
    if r.returncode != 0:
        chk.fail("sqlite3 %r: %s" % (sql, r.stderr))
        return []
    return json.loads(r.stdout) if r.stdout.strip() else []


def expected(decl, value):
    """(storage class, value) the file holds for a sample value."""
    if value is None or value == "" or value == b"":
        return ("null", None)  # an empty value is Null, never an empty text
    base = decl.split("(")[0].strip()
    if base in ("INTEGER", "SMALLINT", "BIGINT", "BOOLEAN"):
        return ("integer", int(value))
    if base in ("REAL", "NUMERIC", "MONEY", "CURRENCY"):
        return ("number", float(value))
    if base in ("DATE", "TIME", "DATETIME"):
        text = value.replace("T", " ")
        if base == "TIME":
            text = "1899-12-30 " + text
        if text.endswith(" 00:00:00"):
            text = text[:-9]  # a date-time at midnight is stored as its date
        return ("text", text)
    if isinstance(value, bytes):
        return ("blob", value.hex().upper())
    return ("text", value)


for table in sample.tables(db):
    if not chk.export(table, out, "--codepage", "1252"):
        continue
    info = db.execute('PRAGMA table_info("%s")' % table).fetchall()
    got = sqlite3_json("SELECT name, type, \"notnull\" FROM pragma_table_info('%s')" % table)
    chk.check([(c["name"], c["type"], c["notnull"]) for c in got] ==
              [(c[1], declared(c[2].upper()), c[3]) for c in info],
              "%s: columns %r" % (table, got))
    select = ", ".join(
        'typeof("{0}") AS "t{1}", CASE typeof("{0}") WHEN \'blob\' THEN hex("{0}") '
        'ELSE "{0}" END AS "v{1}"'.format(c[1], i) for i, c in enumerate(info))
    rows = sqlite3_json('SELECT %s FROM "%s"' % (select, table))
    stored = db.execute('SELECT * FROM "%s"' % table).fetchall()
    chk.check(len(rows) == len(stored), "%s: %d rows, %d stored" % (table, len(rows), len(stored)))
    for r, (row, want_row) in enumerate(zip(rows, stored)):
        for i, (c, value) in enumerate(zip(info, want_row)):
            kind, want = expected(c[2].upper(), value)
            t, v = row["t%d" % i], row["v%d" % i]
            if kind == "number":
                ok = t in ("real", "integer") and abs(v - want) <= 1e-12 * max(1, abs(want))
            elif kind == "null":
                ok = t == "null"
            else:
                ok = t == kind and v == want
            chk.check(ok, "%s row %d %s: stored %r, read %s %r" % (table, r, c[1], value, t, v))

# A merge under the name in capitals: the existing table in its own letter
# case gets the records again, and no field.
before = sqlite3_json("SELECT count(*) AS n FROM orders")[0]["n"]
columns = sqlite3_json("SELECT name, type FROM pragma_table_info('orders')")
if chk.export("orders", out, "--codepage", "1252", "--merge", "--set", "TableName=ORDERS"):
    names = sqlite3_json("SELECT name FROM sqlite_master WHERE type = 'table'")
    chk.check(sorted(x["name"] for x in names) == sorted(sample.tables(db)),
              "the merge made a new table: %r" % names)
    chk.check(sqlite3_json("SELECT count(*) AS n FROM orders")[0]["n"] == 2 * before,
              "the merge did not append every record")
    chk.check(sqlite3_json("SELECT name, type FROM pragma_table_info('orders')") == columns,
              "the merge changed the fields")

sys.exit(chk.finish())
