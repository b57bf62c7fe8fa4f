#!/usr/bin/env python3
"""Every table of the sample database exported as a dBase table through the
table target (kvt-export --format paradox with a .dbf name) and read back by
the dbf package for Python and Perl's XBase module, memos and binary data
included; then merges append rows to tables with memos: to one the dbf
package made (dBase III with a .dbt memo file) and to one of our own (an
.fpt memo file), and both readers read the old and the new rows."""

import datetime
import decimal
import json
import os
import struct
import subprocess
import sys

sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
sys.path.append("/usr/lib/python3/dist-packages")
import dbf  # noqa: E402
import sample  # noqa: E402

chk = sample.Checker("dbase_target")
db = sample.connect()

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


def perl_rows(path):
    r = subprocess.run(["perl", "-e", PERL_DUMP, path], capture_output=True)
    if r.returncode != 0:
        chk.fail("XBase %s: %s" % (path, r.stderr.decode(errors="replace")))
        return []
    return [[None if v is None else bytes.fromhex(v) for v in row]
            for row in json.loads(r.stdout)["rows"]]


def python_rows(path):
    """Every value as the bytes of its text (cp437 maps every byte back)."""
    table = dbf.Table(path, codepage="cp437")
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
                    row.append(value.strftime("%Y%m%d").encode())
                elif isinstance(value, bool):
                    row.append(b"T" if value else b"F")
                elif value is None:
                    row.append(None)
                else:
                    row.append(repr(value).encode())
            rows.append(row)
        return rows
    finally:
        table.close()


def base(decl):
    return decl.split("(")[0].strip()


def same(decl, value, got):
    """Whether a reader's bytes show a stored sample value."""
    text = None if got is None else got.strip(b" ")
    if value is None or value == "" or value == b"":
        return text in (None, b"", b"?")
    b = base(decl)
    if b in ("INTEGER", "SMALLINT", "BIGINT"):
        return int(decimal.Decimal(text.decode())) == value
    if b in ("REAL", "NUMERIC", "MONEY", "CURRENCY"):
        places = {"REAL": 8, "MONEY": 4, "CURRENCY": 4}.get(b)
        if places is None:
            places = int(decl.split(",")[1].rstrip(")"))
        want = decimal.Decimal(repr(float(value))).quantize(decimal.Decimal(1).scaleb(-places))
        return decimal.Decimal(text.decode()) == want
    if b == "BOOLEAN":
        return text in ((b"T", b"1") if value else (b"F", b"0"))
    if b == "DATE":
        return text == value.replace("-", "").encode()
    if b == "TIME":
        return text == value.encode()
    if b == "DATETIME":
        return text == value.replace("T", " ").encode()
    if isinstance(value, bytes):
        return got == value
    return text == value.encode("cp1252").strip(b" ")


def header_count(path):
    with open(path, "rb") as f:
        head = f.read(12)
        size = os.fstat(f.fileno()).st_size
    count, header_len, record_len = struct.unpack("<IHH", head[4:12])
    end = header_len + count * record_len
    chk.check(size in (end, end + 1), "%s: %d bytes, header says %d + %d x %d" % (
        path, size, header_len, count, record_len))
    return count


def compare(path, info, stored, label):
    chk.check(header_count(path) == len(stored), "%s: header counts %d, %d stored" % (
        label, header_count(path), len(stored)))
    for reader, rows in (("python", python_rows(path)), ("perl", perl_rows(path))):
        chk.check(len(rows) == len(stored), "%s (%s): %d records" % (label, reader, len(rows)))
        for r, (row, want) in enumerate(zip(rows, stored)):
            for (name, decl), value, got in zip(info, want, row):
                chk.check(same(decl, value, got), "%s (%s) row %d %s: stored %r, read %r" % (
                    label, reader, r, name, value, got))


for table in sample.tables(db):
    out = chk.path(table + ".dbf")
    if not chk.export(table, out, "--codepage", "1252", "--format", "paradox"):
        continue
    info = [(c[1], c[2].upper()) for c in db.execute('PRAGMA table_info("%s")' % table)]
    compare(out, info, db.execute('SELECT * FROM "%s"' % table).fetchall(), table)

# Merges into tables with memo fields.
query = "SELECT OrderNo AS ID, Comment AS NOTE FROM orders"
new_rows = db.execute(query).fetchall()
info = [("ID", "INTEGER"), ("NOTE", "TEXT")]

made = chk.path("notes.dbf")
for old in (made, chk.path("notes.dbt")):
    if os.path.exists(old):
        os.remove(old)
table = dbf.Table(made, "ID N(11,0); NOTE M", dbf_type="db3", codepage="cp1252")
table.open(dbf.READ_WRITE)
old_rows = [(1, "written by the dbf package"), (2, "a second\r\nline")]
for row in old_rows:
    table.append(row)
table.close()
cmd = [sample.EXPORT, "--db", sample.DB, "--query", query, "-o", made, "--format", "paradox",
       "--merge", "--codepage", "1252", "--no-progress"]
r = subprocess.run(cmd, capture_output=True, text=True)
if r.returncode != 0:
    chk.fail("%s: %s" % (" ".join(cmd), r.stderr))
else:
    compare(made, info, old_rows + new_rows, "merge into the dbf package's table")

ours = chk.path("orders.dbf")
if chk.export("orders", ours, "--codepage", "1252", "--format", "paradox", "--merge"):
    info = [(c[1], c[2].upper()) for c in db.execute('PRAGMA table_info("orders")')]
    compare(ours, info, db.execute('SELECT * FROM "orders"').fetchall() * 2,
            "merge into our own table")

sys.exit(chk.finish())
