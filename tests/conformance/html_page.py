#!/usr/bin/env python3
"""Every table of the sample database exported as HTML by kvt-export and read
back with Python's html.parser: the table must hold the same cell texts as
the CSV export of the same table (after entity decoding, line breaks as
<br>), and every graphic cell must reference a picture file beside the page
that an image reader (Pillow) opens at the size the page states, holding the
bytes the database holds."""

import csv
import html.parser
import io
import os
import sqlite3
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != HERE]
sys.path.append("/usr/lib/python3/dist-packages")
from PIL import Image  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "lib"))
import sample  # noqa: E402

chk = sample.Checker("html")
# Where kvt-export and the sample are, and this script's own folder of files.
EXPORT, DB, WORK, fail = sample.EXPORT, sample.DB, chk.work, chk.fail
HEADER = 'Report <1> & "all" | caf\u00e9'


def run(args):
    # Texts on the command line reach the writer as they are: in the code page.
    args = [a.encode("cp1252") for a in args]
    r = subprocess.run([EXPORT, "--db", DB, "--codepage", "1252", "--no-progress"] + args,
                       capture_output=True)
    if r.returncode != 0:
        fail(f"kvt-export {args}: {r.stderr.decode(errors='replace')}")
    return r.returncode == 0


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.paragraphs, self.images = [], [], []
        self.cell = self.para = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "p":
            self.para = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"
        elif tag == "img":
            self.images.append(a)
            self.cell = ("IMG", a["src"])

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None
        elif tag == "p":
            self.paragraphs.append(self.para)
            self.para = None

    def handle_data(self, data):
        if isinstance(self.cell, str):
            self.cell += data
        elif self.para is not None:
            self.para += data


def as_html_text(text):
    """A CSV cell text as the page shows it."""
    if text == "":
        return "\u00a0"
    return text.replace("\r", "\n")


con = sqlite3.connect(DB)
tables = [r[0] for r in con.execute(
    "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")]
for table in tables:
    info = con.execute(f'PRAGMA table_info("{table}")').fetchall()
    names = [c[1] for c in info]
    pictures = [c[1] for c in info if c[2].upper() in ("PICTURE", "IMAGE", "GRAPHIC")]
    binary = [c[1] for c in info if "BLOB" in c[2].upper()]
    plain = [n for n in names if n not in pictures and n not in binary]
    page_dir = os.path.join(WORK, table)
    os.makedirs(page_dir, exist_ok=True)
    for f in os.listdir(page_dir):
        os.remove(os.path.join(page_dir, f))
    page = os.path.join(page_dir, table + ".htm")
    text_file = os.path.join(page_dir, table + ".csv")
    if not run(["--table", table, "-o", page, "--title", "--header", HEADER,
                "--footer", "end & done", "--columns", ",".join(names)]):
        continue
    if not run(["--table", table, "-o", text_file, "--title", "--columns", ",".join(plain)]):
        continue
    with open(page, "rb") as f:
        # Binary blobs are shown byte for byte: bytes 1252 leaves undefined may occur.
        doc = f.read().decode("cp1252", errors="replace")
    p = Page()
    p.feed(doc)
    p.close()
    with open(text_file, "rb") as f:
        expected = list(csv.reader(io.StringIO(f.read().decode("cp1252"), newline="")))

    # "a|b" reads "a|b", not the broken bar.
    if p.paragraphs != [HEADER, "end & done"]:
        fail(f"{table}: paragraphs {p.paragraphs!r}")
    if len(p.rows) != len(expected):
        fail(f"{table}: {len(p.rows)} table rows, the CSV has {len(expected)}")
        continue
    titles = p.rows[0]
    if titles != names:
        fail(f"{table}: titles {titles!r}")
        continue
    db_pictures = {n: [r[0] for r in con.execute(f'SELECT "{n}" FROM "{table}" ORDER BY rowid')]
                   for n in pictures}
    for i, (row, want) in enumerate(zip(p.rows[1:], expected[1:])):
        by_name = dict(zip(names, row))
        got = [by_name[n] for n in plain]
        want_html = [as_html_text(t) for t in want]
        if got != want_html:
            fail(f"{table} row {i + 1}: {got!r} != {want_html!r}")
        chk.checked += len(plain)
        for n in pictures:
            blob = db_pictures[n][i]
            cell = by_name[n]
            if blob is None:
                if cell != "\u00a0":
                    fail(f"{table} row {i + 1} {n}: null picture shown as {cell!r}")
                continue
            if not (isinstance(cell, tuple) and cell[0] == "IMG"):
                fail(f"{table} row {i + 1} {n}: no picture in {cell!r}")
                continue
            src = cell[1]
            path = src if os.path.isabs(src) else os.path.join(page_dir, src)
            if os.path.dirname(os.path.abspath(path)) != os.path.abspath(page_dir):
                fail(f"{table}: picture {src} is not beside the page")
            with open(path, "rb") as f:
                data = f.read()
            if data != bytes(blob):
                fail(f"{table} row {i + 1} {n}: {src} does not hold the field's picture")
            with Image.open(path) as im:
                im.load()
                attrs = next(a for a in p.images if a["src"] == src)
                if im.size != (int(attrs["width"]), int(attrs["height"])):
                    fail(f"{table}: {src} is {im.size}, the page says "
                         f"{attrs['width']} x {attrs['height']}")
                ext = {"BMP": ".bmp", "PNG": ".png", "JPEG": ".jpg", "GIF": ".gif"}[im.format]
                if not src.endswith(ext):
                    fail(f"{table}: {src} holds a {im.format} picture")
            chk.checked += 1
    images = [f for f in os.listdir(page_dir) if f.startswith("img")]
    if len(images) != len(p.images):
        fail(f"{table}: {len(images)} picture files for {len(p.images)} pictures")

sys.exit(chk.finish())
