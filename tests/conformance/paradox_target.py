#!/usr/bin/env python3
"""Every table of the sample database exported as a Paradox table by
kvt-export and read back by two readers no one here wrote: gnumeric's
Paradox import (ssconvert) and pxlib's own reader, called through ctypes.
Every field must show the stored value; memos and binary fields, which
gnumeric does not read from the .MB file, are checked through pxlib. A
merge appends the records again and keeps the blobs already written.

What the readers get wrong is allowed for here, nowhere else:
- gnumeric's import fails now and then on any table ("Could not read
  header"): it is asked again;
- both read a blank long integer, date or time (all zero bytes, the
  format's "no value") as a number; pxlib's values are therefore taken only
  from fields whose bytes are not all zero, and gnumeric's text for those
  blanks is accepted as blank;
- gnumeric shows a time stamp before 1 March 1900 a day late;
- pxlib crashes opening a blob file of whole 4 KB blocks (as the format
  wants them): it reads a copy with one byte more, which skips the block
  scan it crashes in."""

import ctypes
import datetime
import decimal
import os
import shutil
import subprocess
import sys

sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import csv  # noqa: E402
import sample  # noqa: E402

chk = sample.Checker("paradox_target")
db = sample.connect()

# ------------------------------------------------------------------ pxlib

px = ctypes.CDLL("libpx.so.0")


class Field(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_char), ("len", ctypes.c_int),
                ("dc", ctypes.c_int)]


px.PX_new.restype = ctypes.c_void_p
px.PX_get_field.restype = ctypes.POINTER(Field)
px.PX_get_record.restype = ctypes.c_void_p
for name in ("PX_date2string", "PX_time2string", "PX_timestamp2string"):
    getattr(px, name).restype = ctypes.c_char_p
px.PX_timestamp2string.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_char_p]
px.PX_date2string.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_char_p]
px.PX_time2string.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_char_p]
for name in ("PX_open_file", "PX_set_blob_file", "PX_get_num_records", "PX_get_num_fields",
             "PX_get_recordsize", "PX_close", "PX_delete"):
    getattr(px, name).argtypes = [ctypes.c_void_p] + (
        [ctypes.c_char_p] if name in ("PX_open_file", "PX_set_blob_file") else [])
px.PX_get_field.argtypes = [ctypes.c_void_p, ctypes.c_int]
px.PX_get_record.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]

ALPHA, DATE, LONG, CURRENCY, NUMBER, LOGICAL, MEMO, BLOB, GRAPHIC, TIME, TIMESTAMP, BCD = (
    1, 2, 4, 5, 6, 9, 12, 13, 16, 20, 21, 23)


def pxlib_read(table_file, blob_file):
    """(field types, rows) of a table as pxlib reads it; None for a blank."""
    doc = ctypes.c_void_p(px.PX_new())
    if px.PX_open_file(doc, table_file.encode()) < 0:
        chk.fail("pxlib cannot open " + table_file)
        return [], []
    if os.path.exists(blob_file):
        copy = blob_file + ".read"
        shutil.copyfile(blob_file, copy)
        with open(copy, "ab") as f:
            f.write(b"\0")
        px.PX_set_blob_file(doc, copy.encode())
    fields = [px.PX_get_field(doc, i).contents for i in range(px.PX_get_num_fields(doc))]
    types = [(f.name.decode("cp1252"), ord(f.type), f.len, f.dc) for f in fields]
    buf = ctypes.create_string_buffer(px.PX_get_recordsize(doc))
    rows = []
    for r in range(px.PX_get_num_records(doc)):
        px.PX_get_record(doc, r, buf)
        row, off = [], 0
        for f in fields:
            t, n, at = ord(f.type), f.len, ctypes.addressof(buf) + off
            raw, off = buf.raw[off:off + n], off + n
            if raw == b"\0" * n:
                row.append(None)
                continue
            s, l, d, b = ctypes.c_char_p(), ctypes.c_long(), ctypes.c_double(), ctypes.c_char()
            mod, size, data = ctypes.c_int(), ctypes.c_int(), ctypes.c_void_p()
            if t == ALPHA:
                px.PX_get_data_alpha(doc, ctypes.c_void_p(at), n, ctypes.byref(s))
                row.append(s.value.decode("cp1252"))
            elif t == LONG:
                px.PX_get_data_long(doc, ctypes.c_void_p(at), n, ctypes.byref(l))
                row.append(l.value)
            elif t == DATE:
                px.PX_get_data_long(doc, ctypes.c_void_p(at), n, ctypes.byref(l))
                row.append(px.PX_date2string(doc, l.value, b"Y-m-d").decode())
            elif t == TIME:
                px.PX_get_data_long(doc, ctypes.c_void_p(at), n, ctypes.byref(l))
                row.append(px.PX_time2string(doc, l.value, b"H:i:s").decode() +
                           ".%03d" % (l.value % 1000))
            elif t == TIMESTAMP:
                px.PX_get_data_double(doc, ctypes.c_void_p(at), n, ctypes.byref(d))
                row.append(px.PX_timestamp2string(doc, d.value, b"Y-m-d H:i:s").decode() +
                           ".%03d" % (int(d.value) % 1000))
            elif t in (NUMBER, CURRENCY):
                px.PX_get_data_double(doc, ctypes.c_void_p(at), n, ctypes.byref(d))
                row.append(d.value)
            elif t == LOGICAL:
                px.PX_get_data_byte(doc, ctypes.c_void_p(at), n, ctypes.byref(b))
                row.append(b.value != b"\0")
            elif t == BCD:
                px.PX_get_data_bcd(doc, ctypes.c_void_p(at), f.dc, ctypes.byref(s))
                row.append(decimal.Decimal(s.value.decode()))
            else:
                get = px.PX_get_data_graphic if t == GRAPHIC else px.PX_get_data_blob
                if get(doc, ctypes.c_void_p(at), n, ctypes.byref(mod), ctypes.byref(size),
                       ctypes.byref(data)) > 0:
                    row.append(ctypes.string_at(data, size.value))
                else:
                    row.append("unreadable")
        rows.append(row)
    px.PX_close(doc)
    px.PX_delete(doc)
    return types, rows


# ------------------------------------------------------------- expectations

TYPE = {"INTEGER": LONG, "SMALLINT": LONG, "BIGINT": BCD, "REAL": NUMBER, "NUMERIC": BCD,
        "MONEY": CURRENCY, "CURRENCY": CURRENCY, "BOOLEAN": LOGICAL, "DATE": DATE,
        "TIME": TIME, "DATETIME": TIMESTAMP, "VARCHAR": ALPHA, "CHAR": ALPHA, "TEXT": MEMO,
        "BLOB": BLOB, "PICTURE": GRAPHIC}


def base(decl):
    return decl.split("(")[0].strip()


def scale(decl):
    return int(decl.split(",")[1].rstrip(")")) if "," in decl else 0


def expected(decl, value):
    """The value pxlib gives for a stored sample value."""
    if value is None or value == "" or value == b"":
        return None
    b = base(decl)
    if b == "BOOLEAN":
        return bool(value)
    if b in ("BIGINT", "NUMERIC"):
        return decimal.Decimal(repr(float(value)) if b == "NUMERIC" else value).quantize(
            decimal.Decimal(1).scaleb(-scale(decl)))
    if b in ("REAL", "MONEY", "CURRENCY"):
        return float(value)
    if b in ("DATE", "TIME", "DATETIME"):
        text = value.replace("T", " ")
        if b == "DATE":
            return text
        if "." not in text:
            text += ".000"
        return text if b == "DATETIME" else text
    if b == "TEXT":
        return value.encode("cp1252")
    return value


def shown_by_gnumeric(decl, want, text):
    """Whether gnumeric's cell text shows the value pxlib should give."""
    b = TYPE[base(decl)]
    if want is None:
        # Its readings of the blanks of long integers, dates and times.
        return text in ("", "-2147483648", "-693595", "1899/12/06 03:28:37.352")
    if b == LOGICAL:
        return text == ("TRUE" if want else "FALSE")
    if b in (LONG, NUMBER, CURRENCY):
        return float(text) == float(want)
    if b == BCD:
        return decimal.Decimal(text) == want
    if b == DATE:
        return text == want.replace("-", "/")
    if b == TIME:
        return text == want or text + ".000" == want
    if b == TIMESTAMP:
        date, _, time = want.partition(" ")
        dates = [date]
        if date < "1900-03-01":
            # Its serial numbers count the 29 February 1900 that never was.
            day = datetime.date.fromisoformat(date) + datetime.timedelta(days=1)
            dates.append(day.isoformat())
        for d in dates:
            shown = d.replace("-", "/") + (" " + time if time != "00:00:00.000" else "")
            if text in (shown, shown.replace(".000", "")):
                return True
        return False
    return text == want


def gnumeric_read(table_file):
    for _ in range(10):
        r = subprocess.run(["ssconvert", "-I", "Gnumeric_paradox:paradox", "-T",
                            "Gnumeric_stf:stf_csv", table_file, "fd://1"], capture_output=True)
        if r.returncode == 0:
            return list(csv.reader(r.stdout.decode("utf-8").splitlines()))
    chk.fail("ssconvert cannot read %s: %s" % (table_file, r.stderr.decode(errors="replace")))
    return None


# ------------------------------------------------------------------ tables

for table in sample.tables(db):
    out = chk.path(table + ".db")
    if not chk.export(table, out, "--codepage", "1252"):
        continue
    info = db.execute('PRAGMA table_info("%s")' % table).fetchall()
    stored = db.execute('SELECT * FROM "%s"' % table).fetchall()
    types, rows = pxlib_read(out, chk.path(table + ".mb"))
    chk.check([(t[0], t[1]) for t in types] == [(c[1], TYPE[base(c[2].upper())]) for c in info],
              "%s: fields %r" % (table, types))
    chk.check(len(rows) == len(stored), "%s: pxlib reads %d records" % (table, len(rows)))
    for r, (row, want_row) in enumerate(zip(rows, stored)):
        for c, got, value in zip(info, row, want_row):
            want = expected(c[2].upper(), value)
            chk.check(got == want, "%s row %d %s (pxlib): stored %r, read %r" % (
                table, r, c[1], value, got))
    sheet = gnumeric_read(out)
    if sheet is None:
        continue
    chk.check(len(sheet) == len(stored) + 1, "%s: gnumeric reads %d rows" % (table, len(sheet)))
    for r, (cells, want_row) in enumerate(zip(sheet[1:], stored)):
        for c, text, value in zip(info, cells, want_row):
            if TYPE[base(c[2].upper())] in (MEMO, BLOB, GRAPHIC):
                continue  # gnumeric reads no .MB file
            want = expected(c[2].upper(), value)
            chk.check(shown_by_gnumeric(c[2].upper(), want, text),
                      "%s row %d %s (gnumeric): stored %r, shown %r" % (table, r, c[1], value, text))

# A merge appends the records again; the memos of both runs read back.
out = chk.path("orders.db")
if chk.export("orders", out, "--codepage", "1252", "--merge"):
    types, rows = pxlib_read(out, chk.path("orders.mb"))
    stored = db.execute("SELECT Comment FROM orders").fetchall()
    note = [t[0] for t in types].index("Comment")
    chk.check([r[note] for r in rows] == [expected("TEXT", s[0]) for s in stored] * 2,
              "orders after the merge: %d records, memos %r" % (len(rows), [r[note] for r in rows]))
    chk.check(os.path.getsize(chk.path("orders.mb")) % 4096 == 0, "the .MB file is not whole blocks")

sys.exit(chk.finish())
