#!/usr/bin/env python3
"""Every table of the sample database exported as CSV by kvt-export and read
back with Python's csv module: every value must match what SQLite holds,
quotes, separators, line breaks and accented letters included."""

import csv
import os
import sqlite3
import subprocess
import sys

EXPORT = os.environ["KVT_EXPORT"]
DB = os.environ["KVT_SAMPLE_DB"]
WORK = os.path.join(os.environ.get("KVT_WORK_DIR", "/tmp/kvt-conformance"), "csv")
os.makedirs(WORK, exist_ok=True)

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def export(table, out, *options):
    cmd = [EXPORT, "--db", DB, "--table", table, "-o", out, "--no-progress", *options]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        fail("%s: exit %d: %s" % (" ".join(cmd), r.returncode, r.stderr))
        return None
    with open(out, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def number(text, currency="$", thousands=","):
    return float(text.replace(currency, "").replace(thousands, ""))


def same(decl, value, text):
    """Whether the exported text shows the stored value."""
    decl = decl.upper()
    if value is None:
        return text == ""
    if decl == "BOOLEAN":
        return text == ("1" if value else "0")
    if isinstance(value, int) and not decl.startswith(("REAL", "NUMERIC", "MONEY", "CURRENCY")):
        return int(text) == value
    if isinstance(value, (int, float)):
        return abs(number(text) - float(value)) < 1e-9 * max(1.0, abs(float(value)))
    if decl == "DATE":
        return text == value
    if decl == "TIME":
        return text == value[:8]
    if decl in ("DATETIME", "TIMESTAMP"):
        stored = value.replace("T", " ")[:19]
        return text == stored or (stored.endswith(" 00:00:00") and text == stored[:10])
    return text == value


db = sqlite3.connect(DB)
tables = [r[0] for r in db.execute(
    "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
if "orders" not in tables:
    fail("the sample database has no orders table")

ISO = ["--field-mask", "--date-order", "YMD", "--date-separator", "-", "--time-separator", ":",
       "--four-digit-year", "--leading-zeros", "--true", "1", "--false", "0",
       "--currency", "$", "--thousand-separator", ",", "--decimal-separator", "."]

for table in tables:
    info = db.execute('PRAGMA table_info("%s")' % table.replace('"', '""')).fetchall()
    # Binary columns have no text form a CSV reader could compare.
    cols = [(c[1], c[2]) for c in info if c[2].upper() not in ("BLOB", "PICTURE")]
    names = ",".join(n for n, _ in cols)
    rows = db.execute("SELECT %s FROM \"%s\"" % (
        ",".join('"%s"' % n for n, _ in cols), table)).fetchall()
    got = export(table, os.path.join(WORK, table + ".csv"), "--title", "--codepage", "65001",
                 "--columns", names, *ISO)
    if got is None:
        continue
    if got[0] != [n for n, _ in cols]:
        fail("%s: titles %r" % (table, got[0]))
    if len(got) - 1 != len(rows):
        fail("%s: %d rows read back, %d stored" % (table, len(got) - 1, len(rows)))
    for i, (stored, back) in enumerate(zip(rows, got[1:])):
        if len(back) != len(cols):
            fail("%s row %d: %d cells %r" % (table, i, len(back), back))
            continue
        for (name, decl), value, text in zip(cols, stored, back):
            try:
                ok = same(decl, value, text)
            except ValueError:
                ok = False
            if not ok:
                fail("%s row %d %s: stored %r, read back %r" % (table, i, name, value, text))

# The command of the README, with nothing but defaults: the column titles
# first, as every CSV tool writes them, then texts and numbers unchanged (in
# the default code page 1252 here); --no-title leaves the titles out.
orders = db.execute("SELECT * FROM orders").fetchall()
info = db.execute("PRAGMA table_info(orders)").fetchall()
out = os.path.join(WORK, "orders-plain.csv")
r = subprocess.run([EXPORT, "--db", DB, "--table", "orders", "-o", out, "--codepage", "1252",
                    "--no-progress"], capture_output=True, text=True)
if r.returncode != 0:
    fail("plain orders export: exit %d: %s" % (r.returncode, r.stderr))
else:
    with open(out, newline="", encoding="cp1252") as f:
        back = list(csv.reader(f))
    if not back or back[0] != [c[1] for c in info]:
        fail("plain orders: titles %r" % (back[:1],))
    back = back[1:]
    if len(back) != len(orders):
        fail("plain orders: %d rows, %d stored" % (len(back), len(orders)))
    untitled = os.path.join(WORK, "orders-untitled.csv")
    r = subprocess.run([EXPORT, "--db", DB, "--table", "orders", "-o", untitled, "--codepage",
                        "1252", "--no-progress", "--no-title"], capture_output=True)
    with open(out, "rb") as f:
        titled = f.read()
    if r.returncode != 0 or open(untitled, "rb").read() != titled[titled.index(b"\r\n") + 2:]:
        fail("--no-title: not the same rows without the title row: %r" % r.stderr)
    for i, (stored, row) in enumerate(zip(orders, back)):
        for c, value, text in zip(info, stored, row):
            decl = c[2].upper()
            if decl in ("DATE", "TIME", "DATETIME", "BOOLEAN"):
                continue  # shown in the locale's own patterns and words
            if value is None:
                ok = text == ""
            elif isinstance(value, str):
                ok = text == value
            else:
                ok = abs(float(text) - float(value)) < 1e-9 * max(1.0, abs(float(value)))
            if not ok:
                fail("plain orders row %d %s: stored %r, read back %r" % (i, c[1], value, text))

print("csv: %s" % ("%d mismatches" % len(failures) if failures else "every value read back"))
sys.exit(1 if failures else 0)
