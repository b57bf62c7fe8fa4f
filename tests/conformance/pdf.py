#!/usr/bin/env python3
"""PDF exports of kvt-export read back by programs no one here wrote:
qpdf --check accepts every file, pdftotext gives back every cell text of a
page in reading order (compared with the same export as text) with nothing on
standard error, pdftoppm renders every page, pdfimages finds the pictures of
graphic fields (BMP, PNG and JPEG) with their sizes, and Cyrillic text exported in code page 1251
comes back as Cyrillic letters that advance as they should. Also checks that the committed difference
tables are what their generator makes from the system's glyph list and code
pages."""

import csv
import io
import os
import re
import sqlite3
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import sample  # noqa: E402

chk = sample.Checker("pdf")
# Where kvt-export and the sample are, and this script's own folder of files.
EXPORT, DB, WORK, fail = sample.EXPORT, sample.DB, chk.work, chk.fail
SOURCE = os.environ["KVT_SOURCE_DIR"]


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, **kw)


def export(db, table, out, *options):
    cmd = [EXPORT, "--db", db, "--table", table, "-o", out, "--no-progress", *options]
    r = run(cmd, text=True)
    if r.returncode != 0:
        fail("%s: exit %d: %s" % (" ".join(cmd), r.returncode, r.stderr))
        return False
    return True


def qpdf_check(pdf):
    r = run(["qpdf", "--check", pdf], text=True)
    chk.check(r.returncode == 0,
              "qpdf --check %s: exit %d\n%s%s" % (pdf, r.returncode, r.stdout, r.stderr))


def page_count(pdf):
    r = run(["qpdf", "--show-npages", pdf], text=True)
    return int(r.stdout.strip()) if r.returncode == 0 else 0


def pages_text(pdf):
    """The text of every page, from pdftotext in layout mode."""
    r = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"])
    chk.check(r.returncode == 0 and not r.stderr,
              "pdftotext %s: exit %d: %s" % (pdf, r.returncode, r.stderr.decode(errors="replace")))
    text = r.stdout.decode("utf-8")
    pages = text.split("\f")
    if pages and pages[-1].strip() == "":
        pages.pop()
    return pages


def render(pdf):
    prefix = os.path.join(WORK, os.path.basename(pdf) + "-page")
    for f in os.listdir(WORK):
        if f.startswith(os.path.basename(prefix)):
            os.remove(os.path.join(WORK, f))
    r = run(["pdftoppm", "-r", "20", "-png", pdf, prefix])
    chk.check(r.returncode == 0 and not r.stderr,
              "pdftoppm %s: exit %d: %s" % (pdf, r.returncode, r.stderr.decode(errors="replace")))
    rendered = [f for f in os.listdir(WORK) if f.startswith(os.path.basename(prefix))]
    n = page_count(pdf)
    chk.check(n >= 1 and len(rendered) == n,
              "pdftoppm %s: %d pages rendered of %d" % (pdf, len(rendered), n))
    return n


def cell_texts(table, *options):
    """The cells of the same export as tab-separated text, in code page 1252."""
    out = os.path.join(WORK, table + ".txt")
    if not export(DB, table, out, "--codepage", "1252", "--separator", "tab", *options):
        return []
    with open(out, encoding="cp1252", newline="") as f:
        data = f.read()
    # Memo cells may hold line breaks: they come qualified.
    return list(csv.reader(io.StringIO(data), delimiter="\t"))


def in_reading_order(page, cells, where):
    """Every word of every cell appears on the page, in order."""
    pos = 0
    for cell in cells:
        for word in cell.split():
            found = page.find(word, pos)
            if not chk.check(found >= 0, "%s: %r not found after position %d" % (where, word, pos)):
                return
            pos = found + len(word)


# ------------------------------------------------------------ orders table

orders_pdf = os.path.join(WORK, "orders.pdf")
if export(DB, "orders", orders_pdf, "--title", "--codepage", "1252"):
    qpdf_check(orders_pdf)
    render(orders_pdf)
    pages = pages_text(orders_pdf)
    rows = cell_texts("orders", "--title", "--qualifier", '"')
    # 40 lines to a page.
    for p in range(len(pages)):
        in_reading_order(pages[p], [c for row in rows[p * 40:(p + 1) * 40] for c in row],
                         "orders page %d" % (p + 1))
    chk.check(len(pages) == (len(rows) + 40) // 40,
              "orders: %d pages of text for %d lines" % (len(pages), len(rows)))

# The same table in the tabular form, one line per field: a long document.
tabular_pdf = os.path.join(WORK, "orders-tabular.pdf")
if export(DB, "orders", tabular_pdf, "--layout", "tabular", "--codepage", "1252",
          "--colors-fonts", "--header", "Orders (tabular)", "--footer", "End \\ of (list)"):
    qpdf_check(tabular_pdf)
    n = render(tabular_pdf)
    chk.check(n >= 10,
              "orders in tabular form: only %d pages" % n)
    pages = pages_text(tabular_pdf)
    chk.check(len(pages) >= n - 1,
              "orders in tabular form: text of %d pages of %d" % (len(pages), n))
    all_text = "\n".join(pages)
    for text in ("Orders (tabular)", "End \\ of (list)"):
        chk.check(text in all_text,
                  "orders in tabular form: %r missing" % text)

# ---------------------------------------------------------------- pictures


def picture_size(data):
    if data[:2] == b"BM":
        w, h = struct.unpack("<ii", data[18:26])
        return w, abs(h)
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", data[16:24])
    return None


db = sqlite3.connect(DB)
logos = [picture_size(r[0]) for r in db.execute(
    "SELECT Logo FROM industry ORDER BY rowid") if r[0] is not None]
industry_pdf = os.path.join(WORK, "industry.pdf")
if export(DB, "industry", industry_pdf, "--title", "--codepage", "1252"):
    qpdf_check(industry_pdf)
    render(industry_pdf)
    pages_text(industry_pdf)
    r = run(["pdfimages", "-list", industry_pdf], text=True)
    chk.check(r.returncode == 0 and not r.stderr,
              "pdfimages -list: exit %d: %s" % (r.returncode, r.stderr))
    listed = []
    for line in r.stdout.splitlines()[2:]:
        f = line.split()
        if len(f) > 7 and f[2] == "image":
            listed.append(((int(f[3]), int(f[4])), f[5], f[7]))
    chk.check([size for size, _, _ in listed] == logos,
              "industry pictures: pdfimages lists %r, the table holds %r" % (listed, logos))
    chk.check(all(color == "rgb" and bpc == "8" for _, color, bpc in listed),
              "industry pictures are not 8-bit RGB: %r" % listed)

# A JPEG picture too: poppler's own renderer makes one from a page.
jpeg_prefix = os.path.join(WORK, "page-as-jpeg")
r = run(["pdftoppm", "-r", "10", "-f", "1", "-l", "1", "-singlefile", "-jpeg", industry_pdf,
         jpeg_prefix])
jpeg_file = jpeg_prefix + ".jpg"
if r.returncode != 0 or not os.path.exists(jpeg_file):
    fail("pdftoppm -jpeg: exit %d: %s" % (r.returncode, r.stderr))
else:
    with open(jpeg_file, "rb") as f:
        jpeg = f.read()
    # The frame header gives the size: FFC0 marker, length, precision, height, width.
    sof = jpeg.find(b"\xff\xc0")
    jpeg_h, jpeg_w = struct.unpack(">HH", jpeg[sof + 5:sof + 9])
    photo_db = os.path.join(WORK, "photo.sqlite")
    if os.path.exists(photo_db):
        os.remove(photo_db)
    con = sqlite3.connect(photo_db)
    con.execute("CREATE TABLE photos (Name VARCHAR(10), Photo PICTURE)")
    con.execute("INSERT INTO photos VALUES (?, ?)", ("page", jpeg))
    con.commit()
    con.close()
    photo_pdf = os.path.join(WORK, "photo.pdf")
    if export(photo_db, "photos", photo_pdf, "--codepage", "1252"):
        qpdf_check(photo_pdf)
        render(photo_pdf)
        r = run(["pdfimages", "-list", photo_pdf], text=True)
        sizes = [(int(f[3]), int(f[4])) for f in (l.split() for l in r.stdout.splitlines()[2:])
                 if len(f) > 4 and f[2] == "image"]
        chk.check(sizes == [(jpeg_w, jpeg_h)],
                  "JPEG picture: pdfimages lists %r, the picture is %dx%d" % (sizes, jpeg_w, jpeg_h))

# ----------------------------------------------------------- Cyrillic text

cyr_db = os.path.join(WORK, "cyrillic.sqlite")
if os.path.exists(cyr_db):
    os.remove(cyr_db)
cyr = sqlite3.connect(cyr_db)
words = [("Москва", "Привет, мир"), ("Київ", "Щука і їжак"), ("Ёлка", "Съешь ещё этих булок")]
cyr.execute("CREATE TABLE towns (Town VARCHAR(20), Greeting VARCHAR(40))")
cyr.executemany("INSERT INTO towns VALUES (?, ?)", words)
cyr.commit()
cyr.close()
cyr_pdf = os.path.join(WORK, "cyrillic.pdf")
if export(cyr_db, "towns", cyr_pdf, "--title", "--codepage", "1251"):
    qpdf_check(cyr_pdf)
    render(cyr_pdf)
    pages = pages_text(cyr_pdf)
    in_reading_order(pages[0] if pages else "",
                     ["Town", "Greeting"] + [w for pair in words for w in pair], "cyrillic")
    # The letters advance: a glyph drawn without a width would pile up on the
    # one before it (8-point letters are 2 points wide and more; a word of
    # piled-up letters is as wide as one).
    r = run(["pdftotext", "-bbox", cyr_pdf, "-"])
    boxes = re.findall(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>',
                       r.stdout.decode("utf-8"))
    cyrillic_words = [(float(a), float(b), w) for a, b, w in boxes
                      if re.search("[а-яёіїА-ЯЁІЇ]", w) and len(w) >= 3]
    chk.check(len(cyrillic_words) >= 6,
              "cyrillic: only %d words with boxes" % len(cyrillic_words))
    for x0, x1, w in cyrillic_words:
        chk.check(x1 - x0 >= 2 * len(w),
                  "cyrillic: %r is %.1f points wide" % (w, x1 - x0))

# ----------------------------------------------------- difference tables

gen = os.path.join(SOURCE, "scripts", "gen-pdf-differences.py")
r = run([sys.executable, gen, "--check"], text=True)
chk.check(r.returncode == 0,
          "difference tables: %s%s" % (r.stdout, r.stderr))

sys.exit(chk.finish())
