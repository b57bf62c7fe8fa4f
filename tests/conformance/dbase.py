#!/usr/bin/env python3
"""Every table of the sample database exported as a dBase / FoxPro table by
kvt-export and read back by two readers no one here wrote: the dbf package
for Python and Perl's XBase module (DBD::XBase). Every field and every memo,
binary blobs included, must come back as SQLite holds it; the record count of
the header is checked at byte level as well, since some readers ignore it."""

import datetime
import json
import os
import re
import sqlite3
import struct
import subprocess
import sys

# This folder holds csv.py, which must not stand in for the standard module
# the dbf package imports; Debian's python3-dbf may sit outside the path.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != HERE]
sys.path.append("/usr/lib/python3/dist-packages")
import dbf  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "lib"))
import sample  # noqa: E402

chk = sample.Checker("dbase")
# Where kvt-export and the sample are, and this script's own folder of files.
EXPORT, DB, WORK, fail = sample.EXPORT, sample.DB, chk.work, chk.fail


# Perl's reader dumps every record as hex, so that bytes compare exactly.
PERL_DUMP = r'''
use strict; use XBase; use JSON::PP;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @rows;
for my $i (0 .. $t->last_record) {
  my ($deleted, @values) = $t->get_record($i);
  die $t->errstr unless defined $deleted;
  push @rows, [map { defined $_ ? unpack("H*", $_) : undef } @values];
}
print encode_json({names => [$t->field_names], rows => \@rows});
'''

TIME = re.compile(r"^(\d{1,2}):(\d\d):(\d\d)(?:\s*([AaPp][Mm]))?$")


def seconds_of(text):
    """Seconds of the day of a time text, in the locale's long time form."""
    m = TIME.match(text.strip())
    if not m:
        return None
    h, mi, s, ampm = int(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(4)
    if ampm:
        h = h % 12 + (12 if ampm.upper() == "PM" else 0)
    return h * 3600 + mi * 60 + s


def expected(decl, value):
    """What a reader should give for a stored value: (kind, value)."""
    d = decl.upper()
    if d.startswith(("INTEGER", "SMALLINT")):
        return "int", value  # a null number is a blank field, read as None
    if d.startswith(("REAL", "NUMERIC", "MONEY", "CURRENCY")):
        return "float", None if value is None else float(value)
    if d == "BOOLEAN":
        return "bool", None if value is None else bool(value)
    if d in ("DATE", "DATETIME"):
        # dBase dates hold no time of day.
        return "date", None if value is None else value.replace("T", " ")[:10]
    if d == "TIME":
        if value is None:
            return "time", None
        h, m, s = value[:8].split(":")
        return "time", int(h) * 3600 + int(m) * 60 + int(s)
    if d in ("BLOB", "PICTURE"):
        return "bytes", b"" if value is None else bytes(value)
    return "text", (b"" if value is None else str(value).encode("cp1252"))


def compare(where, kind, want, got):
    """Got is what a reader gave, as bytes of the field's text or memo."""
    chk.checked += 1
    if got is None and kind in ("text", "bytes"):
        got = b""  # a reader's "no value" for an empty text or memo
    text = got.decode("cp1252", "replace").strip() if isinstance(got, bytes) else got
    if kind in ("int", "float") and want is None:
        ok = text in (None, "")
    elif kind == "int":
        ok = text not in (None, "") and int(float(text)) == want
    elif kind == "float":
        ok = text not in (None, "") and abs(float(text) - want) <= 1e-9 * max(1.0, abs(want))
    elif kind == "bool":
        ok = (text in (None, "", "?", " ") if want is None
              else text in (("T", "1", "True") if want else ("F", "0", "False")))
    elif kind == "date":
        ok = (text in (None, "") if want is None
              else text == want.replace("-", ""))
    elif kind == "time":
        ok = (text in (None, "") if want is None else seconds_of(text) == want)
    elif kind == "bytes":
        ok = got == want
    else:  # character fields are padded with spaces; memos are not
        ok = got.rstrip(b" ") == want.rstrip(b" ")
    if not ok:
        fail("%s: stored %r, read back %r" % (where, want, got))


def python_reader(path):
    """Rows of the dbf package, every value as bytes or a plain value."""
    table = dbf.Table(path, codepage="cp437")  # every byte maps: compare bytes
    table.open()
    try:
        rows = []
        for record in table:
            row = []
            for value in record:
                if isinstance(value, str):
                    row.append(value.encode("cp437"))
                elif isinstance(value, bytes):
                    row.append(value)
                elif isinstance(value, datetime.date):
                    row.append(value.strftime("%Y%m%d"))
                elif isinstance(value, bool):
                    row.append("T" if value else "F")
                elif value is None:
                    row.append(None)
                else:
                    row.append(str(value))
            rows.append(row)
        return rows
    finally:
        table.close()


def perl_reader(path):
    r = subprocess.run(["perl", "-e", PERL_DUMP, path], capture_output=True)
    if r.returncode != 0:
        fail("XBase %s: %s" % (path, r.stderr.decode(errors="replace")))
        return None
    data = json.loads(r.stdout)
    return [[None if v is None else bytes.fromhex(v) for v in row] for row in data["rows"]]


def header_count(path):
    with open(path, "rb") as f:
        head = f.read(12)
        size = os.fstat(f.fileno()).st_size
    count, header_len, record_len = struct.unpack("<IHH", head[4:12])
    if size != header_len + count * record_len:
        fail("%s: %d bytes, header says %d + %d x %d" % (path, size, header_len, count, record_len))
    return count


db = sqlite3.connect(DB)
tables = [r[0] for r in db.execute(
    "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]

# Which reader reads which version: the Python package knows no dBase IV memos.
VERSIONS = [("dBase3", ("python", "perl")), ("FoxProMemo", ("python", "perl")),
            ("VFP3", ("python", "perl")), ("dBase4Memo", ("perl",))]

for version, readers in VERSIONS:
    for table in tables:
        info = db.execute('PRAGMA table_info("%s")' % table.replace('"', '""')).fetchall()
        decls = [c[2] for c in info]
        stored = db.execute('SELECT * FROM "%s"' % table.replace('"', '""')).fetchall()
        out = os.path.join(WORK, "%s-%s.dbf" % (table, version))
        cmd = [EXPORT, "--db", DB, "--table", table, "-o", out, "--codepage", "1252",
               "--no-progress", "--set", "DBFVersion=" + version]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            fail("%s: exit %d: %s" % (" ".join(cmd), r.returncode, r.stderr))
            continue
        if header_count(out) != len(stored):
            fail("%s: header counts %d records, %d stored" % (out, header_count(out), len(stored)))
        if "python" in readers and not str(dbf.Table(out).codepage).startswith("cp1252"):
            fail("%s: the table does not name code page 1252" % out)
        for reader in readers:
            rows = python_reader(out) if reader == "python" else perl_reader(out)
            if rows is None:
                continue
            if len(rows) != len(stored):
                fail("%s (%s): %d records, %d stored" % (out, reader, len(rows), len(stored)))
            for i, (want_row, got_row) in enumerate(zip(stored, rows)):
                if len(got_row) != len(decls):
                    fail("%s (%s) record %d: %d fields" % (out, reader, i, len(got_row)))
                    continue
                for c, decl, value, got in zip(info, decls, want_row, got_row):
                    kind, want = expected(decl, value)
                    compare("%s (%s) record %d %s" % (out, reader, i, c[1]), kind, want, got)

# Floats of any size: a value too wide for the fixed form of its field is
# written in exponent form, and comes back as the number it is.
wide_db = os.path.join(WORK, "wide.sqlite")
if os.path.exists(wide_db):
    os.remove(wide_db)
w = sqlite3.connect(wide_db)
w.execute("CREATE TABLE wide (ID INTEGER, PRICE REAL)")
WIDE = [(1, 1e15), (2, 1e-7), (3, 123456789.125), (4, -2.5e100), (5, 0.0)]
w.executemany("INSERT INTO wide VALUES (?, ?)", WIDE)
w.commit()
out = os.path.join(WORK, "wide.dbf")
r = subprocess.run([EXPORT, "--db", wide_db, "--table", "wide", "-o", out, "--no-progress"],
                   capture_output=True, text=True)
if r.returncode != 0:
    fail("wide: exit %d: %s" % (r.returncode, r.stderr))
else:
    table = dbf.Table(out)
    table.open()
    for (ident, want), record in zip(WIDE, table):
        chk.checked += 1
        got = record[1]
        if not isinstance(got, float) or abs(got - want) > 1e-12 * max(1.0, abs(want)):
            fail("wide (python) record %d: stored %r, read back %r" % (ident, want, got))
    table.close()
    for (ident, want), row in zip(WIDE, perl_reader(out) or []):
        compare("wide (perl) record %d PRICE" % ident, "float", want, row[1])

sys.exit(chk.finish())
