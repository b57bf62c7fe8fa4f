#!/usr/bin/env python3
"""Writes dBase tables with the dbf package for Python, a writer no one here
wrote, in each version it writes (dBase III, Clipper, FoxPro, Visual FoxPro),
with memos, a deleted record and Null values, and lists what every field of
every live record holds in FOLDER/expected.txt, one value a line:

    FILE <TAB> RECORD <TAB> FIELD <TAB> KIND <TAB> VALUE

KIND is null, int, float, bool (0 or 1), date (YYYY-MM-DD), datetime
(YYYY-MM-DDTHH:MM:SS), text (hex of its code page 1252 bytes) or bytes (hex).
A blank character or memo value is Null in a dBase table, so an empty text or
memo is listed as null.  Usage: dbf_tables.py FOLDER
"""

import datetime
import os
import sys

sys.path.append("/usr/lib/python3/dist-packages")
import dbf  # noqa: E402

LONG_MEMO = "".join("line %03d: the quick brown fox\r\n" % i for i in range(40))  # > 1 KiB

COMMON = [
    # name, qty, price, ok, born, notes
    ("Zoë Dupré", 12, 3.5, True, datetime.date(2024, 2, 29), "line1\r\nline2"),
    ("deleted", 1, 1.0, False, datetime.date(2000, 1, 1), "gone"),
    ("", None, None, None, None, None),
    ("Smørrebrød & Co.", -99999, -123456.78, False, datetime.date(1899, 12, 30), LONG_MEMO),
    ("x" * 20, 0, 0.01, True, datetime.date(9999, 12, 31), "x" * 512),
    ("Tab\there", 999999, 99999.99, None, datetime.date(1, 1, 1), "\x1a inside? no"),
]

VFP_EXTRA = [
    # n (I), cash (Y), stamp (T), dbl (B), pic (G, binary)
    (-7, 12.3456, datetime.datetime(2001, 2, 3, 4, 5, 6), 1.5, b"\x00\x01PNG\xff"),
    (1, 0.0, datetime.datetime(2000, 1, 1), 0.0, b"x"),
    (None, None, None, None, None),
    (2147483646, -123456789.1234, datetime.datetime(1899, 12, 30, 23, 59, 59), -1e300, bytes(range(256)) * 3),
    (-2147483647, 1.0, datetime.datetime(2024, 12, 31, 12, 0, 0), 3.141592653589793, b""),
    (0, None, datetime.datetime(1970, 1, 1, 0, 0, 1), None, None),
]

SPEC = "name C(20); qty N(6,0); price N(10,2); ok L; born D; notes M"
VFP_SPEC = ("name C(20) NULL; qty N(6,0) NULL; price N(10,2) NULL; ok L NULL; born D NULL; "
            "notes M NULL; n I NULL; cash Y NULL; stamp T NULL; dbl B NULL; pic G NULL")
NAMES = ["name", "qty", "price", "ok", "born", "notes", "n", "cash", "stamp", "dbl", "pic"]


def expected(value):
    """What the dbf package reads back for a field: what our reader must show.
    Character fields are padded with blanks, which are no part of the value."""
    if isinstance(value, str) and not value.endswith("\n"):
        value = value.rstrip(" ")
    if value is None or value is dbf.Null or value is dbf.Unknown or value in ("", b""):
        return "null", ""
    if isinstance(value, bool) or value is dbf.Truth or value is dbf.Falsth:
        return "bool", "1" if value else "0"
    if isinstance(value, str):
        return "text", value.encode("cp1252").hex()
    if isinstance(value, (bytes, bytearray)):
        return "bytes", bytes(value).hex()
    if isinstance(value, int):
        return "int", str(value)
    if isinstance(value, datetime.datetime):
        return "datetime", value.replace(microsecond=0).isoformat()
    if isinstance(value, datetime.date):
        return "date", value.isoformat()
    return "float", repr(float(value))


def write(folder, out, kind, codepage="cp1252", name=None):
    vfp = kind == "vfp"
    rows = [c + v for c, v in zip(COMMON, VFP_EXTRA)] if vfp else COMMON
    file = name or ("T_%s.DBF" % kind.upper())
    table = dbf.Table(os.path.join(folder, file), VFP_SPEC if vfp else SPEC,
                      dbf_type=kind, codepage=codepage)
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    dbf.delete(table[1])
    table.close()
    # The values as the dbf package itself reads them back: where its writer
    # stores something other than it was given (Visual FoxPro's integer,
    # currency and double fields keep no Null, currency is cut to four
    # decimals), the file holds what it reads.
    table = dbf.Table(os.path.join(folder, file))
    table.open(dbf.READ_ONLY)
    record = 0
    for row in table:
        if dbf.is_deleted(row):
            continue
        for name in NAMES[: len(table.field_names)]:
            k, v = expected(row[name])
            out.write("%s\t%d\t%s\t%s\t%s\n" % (file, record, name, k, v))
        record += 1
    table.close()


def main(argv):
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "expected.txt"), "w") as out:
        for kind in ("db3", "clp", "fp", "vfp"):
            write(folder, out, kind)
        # Text in a DOS code page, named by the language-driver byte.
        write(folder, out, "db3", codepage="cp850", name="T_CP850.DBF")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
