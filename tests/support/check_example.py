#!/usr/bin/env python3
"""Checks what examples/export-orders wrote: the worksheet, read with xlrd,
holds the title row and every order as the database holds it, and the
program coloured as many cells as there are payments above 5000.

Usage: check_example.py DATABASE.sqlite OUTPUT.xls PROGRAM_OUTPUT.txt"""

import sqlite3
import sys

import xlrd

db_path, xls_path, stdout_path = sys.argv[1:4]
db = sqlite3.connect(db_path)
names = [c[1] for c in db.execute("PRAGMA table_info(orders)")]
rows = db.execute("SELECT OrderNo, AmountPaid, PaymentMethod FROM orders").fetchall()
large = db.execute("SELECT count(*) FROM orders WHERE AmountPaid > 5000").fetchone()[0]

# The file names no code page; in a C or English locale the program writes 1252.
sheet = xlrd.open_workbook(xls_path, encoding_override="cp1252").sheet_by_index(0)
problems = []
if sheet.row_values(0) != names:
    problems.append("titles %r, expected %r" % (sheet.row_values(0), names))
if sheet.nrows != len(rows) + 1:
    problems.append("%d rows, expected %d and the title row" % (sheet.nrows, len(rows)))
col = {name: names.index(name) for name in ("OrderNo", "AmountPaid", "PaymentMethod")}
for i, (order_no, amount, method) in enumerate(rows, start=1):
    if i >= sheet.nrows:
        break
    got = (sheet.cell_value(i, col["OrderNo"]), sheet.cell_value(i, col["AmountPaid"]),
           sheet.cell_value(i, col["PaymentMethod"]))
    stored = tuple("" if v is None else v for v in (order_no, amount, method))  # null: empty
    if got != stored:
        problems.append("row %d: %r, stored %r" % (i, got, stored))
printed = open(stdout_path).read().strip()
if printed != "%d cells coloured" % large:
    problems.append("program said %r; %d payments are above 5000" % (printed, large))

for p in problems:
    print("FAIL:", p)
print("example: %s" % ("%d problems" % len(problems) if problems else
                       "%d orders read back with xlrd, %d cells coloured" % (len(rows), large)))
sys.exit(1 if problems else 0)
