#!/usr/bin/env python3
"""Every table of the sample database (its columns that are not memos or
binary data, which a fixed-width line cannot hold) exported as an ASCII
table: the .SCH schema file is read, and each line of the .TXT file is cut
at the offsets and widths the schema gives; every field must show the stored
value. A merge appends the lines again under the same schema."""

import decimal
import os
import sys

sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

chk = sample.Checker("ascii_target")
db = sample.connect()


def schema(path):
    """[(name, type, width, decimals, offset)] and the settings of a .SCH file."""
    fields, settings = [], {}
    with open(path, "rb") as f:
        lines = f.read().decode("cp1252").split("\r\n")
    chk.check(lines[0].startswith("[") and lines[0].endswith("]"), "%s: first line %r" % (
        path, lines[0]))
    for line in lines[1:]:
        if not line:
            continue
        key, _, value = line.partition("=")
        if key.startswith("Field"):
            name, kind, width, decimals, offset = value.split(",")
            fields.append((name, kind, int(width), int(decimals), int(offset)))
        else:
            settings[key] = value
    return fields, settings


def read(path, fields):
    with open(path, "rb") as f:
        text = f.read().decode("cp1252")
    chk.check(text.endswith("\r\n"), "%s does not end its last line" % path)
    return [{name: line[offset:offset + width] for name, _, width, _, offset in fields}
            for line in text.split("\r\n")[:-1]]


def same(decl, value, text):
    text = text.strip(" ")
    if value is None or value == "":
        return text == ""
    b = decl.split("(")[0].strip()
    if b in ("INTEGER", "SMALLINT", "BIGINT"):
        return int(text) == value
    if b == "REAL":
        return float(text) == float(value)  # the shortest text of the same double
    if b in ("NUMERIC", "MONEY", "CURRENCY"):
        places = int(decl.split(",")[1].rstrip(")")) if b == "NUMERIC" else 4
        q = decimal.Decimal(1).scaleb(-places)
        return text == str(decimal.Decimal(repr(float(value))).quantize(q))
    if b == "BOOLEAN":
        return text == ("T" if value else "F")
    if b in ("DATE", "TIME", "DATETIME"):
        return text == value.replace("T", " ")
    return text == value.strip(" ")


for table in sample.tables(db):
    info = [(c[1], c[2].upper()) for c in db.execute('PRAGMA table_info("%s")' % table)
            if c[2].upper() not in ("TEXT", "BLOB", "PICTURE")]
    out = chk.path(table + ".txt")
    if not chk.export(table, out, "--codepage", "1252", "--format", "paradox",
                      "--columns", ",".join(n for n, _ in info)):
        continue
    fields, settings = schema(chk.path(table + ".sch"))
    chk.check(settings == {"FILETYPE": "FIXED", "CHARSET": "ANSIINTL"}, "%s: %r" % (table, settings))
    chk.check([f[0] for f in fields] == [n for n, _ in info], "%s: fields %r" % (table, fields))
    offset = 0
    for f in fields:
        chk.check(f[4] == offset, "%s: field %s at %d, not %d" % (table, f[0], f[4], offset))
        offset += f[2]
    stored = sample.rows(db, table, info)
    lines = read(out, fields)
    chk.check(len(lines) == len(stored), "%s: %d lines, %d stored" % (table, len(lines), len(stored)))
    for r, (line, want) in enumerate(zip(lines, stored)):
        for (name, decl), value in zip(info, want):
            chk.check(same(decl, value, line[name]), "%s line %d %s: stored %r, read %r" % (
                table, r, name, value, line[name]))

# A merge appends the lines again under the schema already there.
info = [("OrderNo", "INTEGER"), ("SaleDate", "DATETIME"), ("AmountPaid", "CURRENCY")]
out = chk.path("orders.txt")
if chk.export("orders", out, "--codepage", "1252", "--format", "paradox", "--merge",
              "--columns", "OrderNo,SaleDate,AmountPaid"):
    fields, _ = schema(chk.path("orders.sch"))
    lines = read(out, fields)
    stored = sample.rows(db, "orders", info)
    chk.check(len(lines) == 2 * len(stored), "after the merge: %d lines" % len(lines))
    for r, (line, want) in enumerate(zip(lines[len(stored):], stored)):
        for (name, decl), value in zip(info, want):
            chk.check(same(decl, value, line[name]), "merged line %d %s: stored %r, read %r" % (
                r, name, value, line[name]))

sys.exit(chk.finish())
