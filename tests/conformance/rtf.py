#!/usr/bin/env python3
"""Every table of the sample database exported as RTF and read back by unrtf
and by LibreOffice Writer: both must show the table with one row per record
and every cell's text (quotes, braces, backslashes, line breaks and accented
letters included); LibreOffice must also find every picture, at its size."""

import os
import re
import sqlite3
import struct
import subprocess
import sys
from html.parser import HTMLParser

# In place of this folder (whose csv.py would hide the standard module).
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

chk = sample.Checker("rtf")
db = sample.connect()


class Tables(HTMLParser):
    """The rows of the HTML tables of a document: lists of cell texts, with
    line breaks as LF, and the sizes of its pictures."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.images = [], []
        self.row = self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = []
        elif tag == "br" and self.cell is not None:
            self.cell.append("\n")
        elif tag == "p" and self.cell:
            self.cell.append("\n")
        elif tag == "img":
            a = dict(attrs)
            self.images.append((a.get("width"), a.get("height")))

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append("".join(self.cell))
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        # White space of the HTML source is not text: runs of it are one space.
        if self.cell is not None:
            self.cell.append(re.sub(r"\s+", " ", data))


def parse_html(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        p = Tables()
        p.feed(f.read())
    return p


def shown(text):
    """A text as HTML shows it: tabs and runs of spaces as one space, line
    breaks kept, no space around a line break or at either end."""
    text = re.sub(r"[ \t]+", " ", text.replace("\r\n", "\n").replace("\xa0", " "))
    return re.sub(r" *\n *", "\n", text).strip(" ")


def compare(reader, table, cols, stored, grid):
    # The title row, then one row per record (an empty trailing cell of the
    # row definition may or may not be shown).
    chk.check(len(grid) == len(stored) + 1,
              "%s %s: %d table rows, %d records + titles" % (reader, table, len(grid),
                                                              len(stored)))
    if not grid:
        return
    titles = [shown(t) for t in grid[0][:len(cols)]]
    chk.check(titles == [n for n, _ in cols], "%s %s: titles %r" % (reader, table, titles))
    for i, (values, row) in enumerate(zip(stored, grid[1:])):
        row = [shown(t) for t in row] + [""] * len(cols)
        for (col, decl), value, text in zip(cols, values, row):
            if isinstance(value, str) and sample.is_text(decl):
                ok = text == shown(value)
            else:
                try:
                    ok = sample.same_shown(decl, value, text)
                except (ValueError, TypeError):
                    ok = False
            chk.check(ok, "%s %s row %d %s: stored %r, read back %r" % (
                reader, table, i, col, value, text))


lo_in = chk.path("libreoffice-in")
os.makedirs(lo_in, exist_ok=True)
exported = []
for table in sample.tables(db):
    cols = sample.columns(db, table)
    out = os.path.join(lo_in, table + ".rtf")
    if chk.export(table, out, "--title", "--codepage", "1252", "--field-mask",
                  "--columns", ",".join(n for n, _ in cols), *sample.ISO):
        exported.append((table, cols, sample.rows(db, table, cols), out))

# Pictures: each table's first column and its picture columns.
pictures = []
for table in sample.tables(db):
    allcols = sample.columns(db, table, binary=True)
    pics = [c for c in allcols if c[1] == "PICTURE"]
    if not pics:
        continue
    cols = [allcols[0]] + pics
    out = os.path.join(lo_in, table + "-pictures.rtf")
    if chk.export(table, out, "--title", "--columns", ",".join(n for n, _ in cols)):
        pictures.append((table, cols, sample.rows(db, table, cols), out))



def emf_picture():
    """An enhanced metafile of one rectangle, 2 x 1 cm."""
    rect = struct.pack("<II4i", 43, 24, 10, 10, 60, 30)
    eof = struct.pack("<5I", 14, 20, 0, 16, 20)
    size = 88 + len(rect) + len(eof)
    head = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, 75, 37, 0, 0, 2000, 1000,
                       0x464D4520, 0x10000, size, 3, 1, 0, 0, 0, 0, 1024, 768, 270, 203)
    return head + rect + eof


def icon_picture():
    """An icon of one 3 x 2 image (24 bits) with its transparency mask."""
    pixels = b"".join(bytes([0, 0, 255] * 3) + b"\0\0\0" for _ in range(2))
    mask = b"\0\0\0\0" * 2
    dib = struct.pack("<IiiHHIIiiII", 40, 3, 4, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 3, 2, 0, 0, 1, 24, len(dib), 22) + dib


# Metafiles, icons and data of no known format: the export never fails on a
# picture, and the pictures it can show arrive.
shapes_db = chk.path("shapes.sqlite")
if os.path.exists(shapes_db):
    os.remove(shapes_db)
with sqlite3.connect(shapes_db) as sdb:
    sdb.execute("CREATE TABLE shapes (id INTEGER, pic PICTURE)")
    sdb.executemany("INSERT INTO shapes VALUES (?, ?)",
                    [(1, emf_picture()), (2, icon_picture()), (3, b"no picture at all")])
shapes_rtf = os.path.join(lo_in, "shapes.rtf")
r = subprocess.run([sample.EXPORT, "--db", shapes_db, "--table", "shapes", "-o", shapes_rtf,
                    "--no-progress", "--title"], capture_output=True, text=True)
chk.check(r.returncode == 0, "shapes export: exit %d: %s" % (r.returncode, r.stderr))
if r.returncode == 0:
    pictures.append(("shapes", None, None, shapes_rtf))

# unrtf, on the text exports (it cannot skip the binary data of a picture).
for table, cols, stored, out in exported:
    r = subprocess.run(["unrtf", "--html", out], capture_output=True, cwd=chk.work, timeout=60)
    if r.returncode != 0:
        chk.fail("unrtf %s: exit %d: %s" % (out, r.returncode, r.stderr))
        continue
    html = chk.path(table + "-unrtf.html")
    with open(html, "wb") as f:
        f.write(r.stdout)
    compare("unrtf", table, cols, stored, parse_html(html).rows)

# LibreOffice Writer, every file in one run.
lo_dir = chk.path("libreoffice")
r = subprocess.run(["soffice", "-env:UserInstallation=file://" + chk.path("lo-profile"),
                    "--headless", "--convert-to", "html", "--outdir", lo_dir,
                    *[e[3] for e in exported + pictures]],
                   capture_output=True, text=True, timeout=300)
if r.returncode != 0:
    chk.fail("soffice: exit %d: %s" % (r.returncode, r.stderr))
for table, cols, stored, out in exported:
    html = os.path.join(lo_dir, table + ".html")
    if not os.path.exists(html):
        chk.fail("LibreOffice wrote no %s" % html)
        continue
    compare("LibreOffice", table, cols, stored, parse_html(html).rows)


def picture_size(data):
    """Width and height of the sample's BMP and PNG pictures."""
    if data[:2] == b"BM":
        w, h = struct.unpack("<ii", data[18:26])
        return w, abs(h)
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", data[16:24])
    return None


for table, cols, stored, out in pictures:
    html = os.path.join(lo_dir, os.path.basename(out)[:-4] + ".html")
    if not os.path.exists(html):
        chk.fail("LibreOffice wrote no %s" % html)
        continue
    doc = parse_html(html)
    if table == "shapes":
        # The metafile and the icon (3 x 2 pixels) are shown, the unknown
        # data leaves its cell empty; all three rows are there.
        got = [(int(w), int(h)) for w, h in doc.images if w and h]
        chk.check(len(got) == 2 and got[1] == (3, 2), "LibreOffice shapes pictures: %r" % got)
        chk.check(len(doc.rows) == 4, "LibreOffice shapes: %d rows" % len(doc.rows))
        continue
    want = [picture_size(v) for row in stored for v in row[1:] if v]
    got = [(int(w), int(h)) for w, h in doc.images if w and h]
    chk.check(got == want, "LibreOffice %s pictures: sizes %r, stored %r" % (table, got, want))
    chk.check(len(doc.rows) == len(stored) + 1,
              "LibreOffice %s pictures: %d rows" % (table, len(doc.rows)))

sys.exit(chk.finish())
