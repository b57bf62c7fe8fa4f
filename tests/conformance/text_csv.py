#!/usr/bin/env python3
"""Every table of the sample database exported as CSV by kvt-export and read
back with Python's csv module: every value must match what SQLite holds,
quotes, separators, line breaks and accented letters included."""

import csv
import os
import subprocess
import sys

# The shared checker and sample readers, in place of this folder on the path.
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

chk = sample.Checker("csv")
db = sample.connect()
tables = sample.tables(db)
chk.check("orders" in tables, "the sample database has no orders table")


def export(table, out, *options):
    if not chk.export(table, out, *options):
        return None
    return sample.read_csv(out)


for table in tables:
    # Binary columns have no text form a CSV reader could compare.
    cols = sample.columns(db, table)
    names = ",".join(n for n, _ in cols)
    rows = sample.rows(db, table, cols)
    got = export(table, chk.path(table + ".csv"), "--title", "--codepage", "65001",
                 "--columns", names, "--field-mask", *sample.ISO)
    if got is None:
        continue
    chk.check(got[0] == [n for n, _ in cols], "%s: titles %r" % (table, got[0]))
    chk.check(len(got) - 1 == len(rows),
              "%s: %d rows read back, %d stored" % (table, len(got) - 1, len(rows)))
    for i, (stored, back) in enumerate(zip(rows, got[1:])):
        if len(back) != len(cols):
            chk.fail("%s row %d: %d cells %r" % (table, i, len(back), back))
            continue
        for (name, decl), value, text in zip(cols, stored, back):
            try:
                ok = sample.same(decl, value, text)
            except ValueError:
                ok = False
            chk.check(ok, "%s row %d %s: stored %r, read back %r" % (table, i, name, value, text))

# The command of the README, with nothing but defaults: the column titles
# first, as every CSV tool writes them, then texts and numbers unchanged (in
# the default code page 1252 here); --no-title leaves the titles out.
orders = db.execute("SELECT * FROM orders").fetchall()
info = db.execute("PRAGMA table_info(orders)").fetchall()
out = chk.path("orders-plain.csv")
r = subprocess.run([sample.EXPORT, "--db", sample.DB, "--table", "orders", "-o", out,
                    "--codepage", "1252", "--no-progress"], capture_output=True, text=True)
if r.returncode != 0:
    chk.fail("plain orders export: exit %d: %s" % (r.returncode, r.stderr))
else:
    with open(out, newline="", encoding="cp1252") as f:
        back = list(csv.reader(f))
    chk.check(bool(back) and back[0] == [c[1] for c in info], "plain orders: titles %r" % (back[:1],))
    back = back[1:]
    chk.check(len(back) == len(orders), "plain orders: %d rows, %d stored" % (len(back),
                                                                             len(orders)))
    untitled = chk.path("orders-untitled.csv")
    r = subprocess.run([sample.EXPORT, "--db", sample.DB, "--table", "orders", "-o", untitled,
                        "--codepage", "1252", "--no-progress", "--no-title"], capture_output=True)
    with open(out, "rb") as f:
        titled = f.read()
    chk.check(r.returncode == 0 and titled.find(b"\r\n") >= 0 and
              open(untitled, "rb").read() == titled[titled.index(b"\r\n") + 2:],
              "--no-title: not the same rows without the title row: %r" % r.stderr)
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
            chk.check(ok, "plain orders row %d %s: stored %r, read back %r" % (i, c[1], value,
                                                                                text))

sys.exit(chk.finish())
