"""Conformance of the worksheet writers: every table of the sample database,
a table of edge values and split exports are written by kvt-export and read
back by two readers no one here wrote; every cell must come back with the
value and type the database holds. Readers are lenient about length bytes,
so the label records are also checked byte by byte.

Usage: sheetcheck.py xls|wks|quattro   (run by tests/conformance/<format>.sh)
"""

import datetime
import gzip
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "lib"))
import fods  # noqa: E402
import sample  # noqa: E402

FMT = sys.argv[1]
EXT = {"xls": ".xls", "wks": ".wk1", "quattro": ".wq1"}[FMT]
LABEL_MAX = 255 if FMT == "xls" else 253
ROW_LIMIT = {"xls": 16384, "wks": 65536, "quattro": 32768}[FMT]
EXPORT = sample.EXPORT
DB = sample.DB
SOURCE = os.environ["KVT_SOURCE_DIR"]
BASE = os.environ.get("KVT_WORK_DIR", "/tmp/kvt-conformance")
chk = sample.Checker(FMT)
WORK = chk.work
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# The export runs under the default settings: M/d/yyyy dates, h:nn:ss AMPM times.
ENV = dict(os.environ, LC_ALL="C", LANG="C")
fail = chk.fail


def export(db, table, out, *options, expect_ok=True):
    cmd = [EXPORT, "--db", db, "--table", table, "-o", out, "--no-progress",
           "--codepage", "1252", *options]
    r = subprocess.run(cmd, capture_output=True, text=True, env=ENV)
    if expect_ok and r.returncode != 0:
        fail("%s: exit %d: %s" % (" ".join(cmd), r.returncode, r.stderr))
    return r


# ------------------------------------------------------------ expectations

EPOCH = datetime.datetime(1899, 12, 30)


def parse_stamp(text):
    # The cells carry whole seconds: the export formats times without fractions.
    text = text.replace("T", " ").split(".")[0]
    for f in ("%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d", "%H:%M:%S", "%H:%M"):
        try:
            return datetime.datetime.strptime(text[:19], f), f
        except ValueError:
            pass
    raise ValueError(text)


def serial(dt):
    d = dt - EPOCH
    return d.days + d.seconds / 86400.0


def us_date(dt):
    return "%d/%d/%d" % (dt.month, dt.day, dt.year)


def us_time(dt):
    h = dt.hour % 12 or 12
    return "%d:%02d:%02d %s" % (h, dt.minute, dt.second, "AM" if dt.hour < 12 else "PM")


# The code page of the file's text: the export's (--codepage 1252) for the
# worksheet, the DOS page its readers take for the WK1 and WQ1 labels (the
# text goes there through the export's code page).
ENCODING = "cp1252"


def as_written(text):
    """Text as a reader decoding the file's code page sees it, cut to one label."""
    text = text.encode("cp1252", errors="replace").decode("cp1252")
    if ENCODING != "cp1252":
        text = text.encode(ENCODING, errors="replace").decode(ENCODING)
    return text[:LABEL_MAX]


def base_type(decl):
    return decl.upper().split("(")[0].strip()


def expect(decl, value):
    """(kind, value, XLS format index) of a stored value: kind 'n' number, 't' text, None empty."""
    t = base_type(decl)
    if value is None:
        return (None, None, None)
    if t in ("BOOLEAN", "BOOL"):
        return ("t", "True" if value else "False", 0)
    if t in ("INTEGER", "INT", "SMALLINT", "TINYINT", "MEDIUMINT"):
        v = int(value)
        return ("n", float(v), 1 if 0 <= v <= 255 else 2)
    if t in ("REAL", "DOUBLE", "FLOAT", "NUMERIC", "DECIMAL"):
        return ("n", float(value), 2)
    if t in ("MONEY", "CURRENCY", "SMALLMONEY"):
        return ("n", float(value), 8)
    if t in ("DATE", "TIME", "DATETIME", "TIMESTAMP"):
        dt, f = parse_stamp(str(value))
        if t == "DATE":
            return ("n", float(int(serial(dt))), 14) if FMT == "xls" else ("t", us_date(dt), 0)
        if t == "TIME":
            frac = (dt.hour * 3600 + dt.minute * 60 + dt.second) / 86400.0
            return ("n", frac, 18) if FMT == "xls" else ("t", us_time(dt), 0)
        if FMT == "xls":
            return ("n", serial(dt), 22)
        has_time = dt.hour or dt.minute or dt.second
        return ("t", us_date(dt) + (" " + us_time(dt) if has_time else ""), 0)
    text = as_written(str(value))
    return ("t", text, 0) if text else (None, None, None)


def table_columns(db, table):
    info = db.execute('PRAGMA table_info("%s")' % table).fetchall()
    # Binary columns have no cell form a reader could compare.
    return [(c[1], c[2]) for c in info
            if base_type(c[2]) not in ("BLOB", "PICTURE", "IMAGE", "GRAPHIC")]


def expected_grid(db, table, cols, header=None, footer=None, title=True, where=""):
    grid, formats = {}, {}
    r = 0
    if header:
        grid[(r, 1)] = ("t", as_written(header))
        r += 1
    if title:
        for c, (name, _) in enumerate(cols):
            grid[(r, c)] = ("t", as_written(name))
        r += 1
    rows = db.execute('SELECT %s FROM "%s" %s' % (
        ",".join('"%s"' % n for n, _ in cols), table, where)).fetchall()
    for row in rows:
        for c, ((_, decl), v) in enumerate(zip(cols, row)):
            kind, value, fmt = expect(decl, v)
            if kind:
                grid[(r, c)] = (kind, value)
                formats[(r, c)] = fmt
        r += 1
    if footer:
        grid[(r, 1)] = ("t", as_written(footer))
    return grid, formats


def same(a, b, tolerance, controls):
    if a is None or b is None:
        return a is None and b is None
    if a[0] != b[0]:
        return False
    if a[0] == "n":
        return abs(a[1] - b[1]) <= tolerance * max(1.0, abs(a[1]))
    if controls == "crlf":
        return a[1].replace("\r\n", "\n") == b[1].replace("\r\n", "\n")
    if not controls:
        return strip_controls(a[1]) == strip_controls(b[1])
    return a[1] == b[1]


def strip_controls(text):
    return "".join(ch for ch in text if ch not in "\t\r\n")


def compare(reader, name, got, want, tolerance=1e-9, controls=True):
    """Tolerance: relative, for numbers; Controls: whether the reader keeps tabs
    and line breaks inside labels (LibreOffice drops or changes them; "crlf":
    it keeps them but makes a CR LF pair a LF)."""
    bad = 0
    for key in sorted(set(got) | set(want)):
        chk.checked += 1
        if not same(got.get(key), want.get(key), tolerance, controls):
            bad += 1
            if bad <= 5:
                fail("%s: %s cell %s: read %r, expected %r" % (
                    reader, name, key, got.get(key), want.get(key)))
    if bad > 5:
        fail("%s: %s: %d cells differ in all" % (reader, name, bad))


def clean(cells):
    """Drops empty texts: an empty label and no cell read the same."""
    return {k: v for k, v in cells.items() if v is not None and v != ("t", "")}


# --------------------------------------------------------- byte-level checks

def records(path):
    data = open(path, "rb").read()
    out, pos = [], 0
    while pos < len(data):
        if len(data) - pos < 4:
            fail("%s: truncated record frame at %d" % (path, pos))
            break
        rid = int.from_bytes(data[pos:pos + 2], "little")
        n = int.from_bytes(data[pos + 2:pos + 4], "little")
        body = data[pos + 4:pos + 4 + n]
        if len(body) != n:
            fail("%s: truncated record body at %d" % (path, pos))
        out.append((rid, body))
        pos += 4 + n
    return out


def check_label_bytes(path):
    """Every label carries exactly the length its length fields say."""
    labels = 0
    for rid, body in records(path):
        if FMT == "xls" and rid == 0x0004:
            labels += 1
            if len(body) < 8 or len(body) != 8 + body[7]:
                fail("%s: LABEL length byte %d, body %d bytes" % (path, body[7], len(body)))
        elif FMT == "wks" and rid == 0x000F:
            labels += 1
            text = body[6:-1]
            if body[-1:] != b"\0" or b"\0" in text or len(text) > 253 or len(body) != 7 + len(text):
                fail("%s: label record %r" % (path, body))
        elif FMT == "quattro" and rid == 0x000F:
            labels += 1
            n = body[6]
            if body[-1:] != b"\0" or len(body) != n + 8 or b"\0" in body[7:-1] or n > 253:
                fail("%s: label record %r" % (path, body))
    return labels


def xls_widths(path):
    return {b[0]: int.from_bytes(b[2:4], "little") for rid, b in records(path) if rid == 0x0024}


def wq1_widths(path):
    return {int.from_bytes(b[0:2], "little"): b[2] for rid, b in records(path) if rid == 0x0008}


# ------------------------------------------------------------------ readers

def read_xlrd(path):
    import xlrd  # python3-xlrd
    # The file names its code page (CODEPAGE record): the reader is told nothing.
    book = xlrd.open_workbook(path, formatting_info=True)
    sh = book.sheet_by_index(0)
    cells, formats, fonts = {}, {}, {}
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                cells[(r, c)] = ("n", float(cell.value))
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                cells[(r, c)] = ("t", cell.value)
            else:
                continue
            xf = book.xf_list[sh.cell_xf_index(r, c)]
            formats[(r, c)] = xf.format_key
            f = book.font_list[xf.font_index] if xf.font_index < len(book.font_list) else None
            fonts[(r, c)] = f
    widths = {c: info.width for c, info in sh.colinfo_map.items()}
    return clean(cells), formats, fonts, widths, book


def read_fods(path):
    d = fods.read(path)
    cells = {}
    for k, (vt, v) in d["cells"].items():
        if vt in ("float", "percentage", "currency"):
            cells[k] = ("n", float(v))
        elif vt == "string":
            cells[k] = ("t", v)
        elif vt == "date":
            # A formatted date: the same serial number as the cell holds.
            cells[k] = ("n", serial(datetime.datetime.fromisoformat(v)))
        elif vt == "time":
            h, rest = v[2:].split("H")
            m, sec = rest.split("M")
            cells[k] = ("n", (int(h) * 3600 + int(m) * 60 + float(sec.rstrip("S"))) / 86400.0)
        else:
            cells[k] = (vt, v)
    return clean(cells), d


def read_gnumeric(path):
    out = path + ".gnumeric"
    r = subprocess.run(["ssconvert", "--export-type=Gnumeric_XmlIO:sax", path, out],
                       capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        fail("ssconvert %s: exit %d: %s" % (path, r.returncode, r.stderr[-500:]))
        return {}
    if FMT == "xls" and r.stderr.strip():
        # gnumeric says what it had to guess or drop on standard error.
        fail("ssconvert %s warns: %s" % (path, r.stderr.strip()[-500:]))
    root = ET.fromstring(gzip.open(out).read())
    cells = {}
    for cell in root.iter("{http://www.gnumeric.org/v10.dtd}Cell"):
        key = (int(cell.get("Row")), int(cell.get("Col")))
        vt = cell.get("ValueType")
        if vt in ("30", "40"):
            cells[key] = ("n", float(cell.text))
        elif vt == "60":
            cells[key] = ("t", cell.text or "")
        else:
            cells[key] = ("vt" + str(vt), cell.text)
    return clean(cells)


def read_sheetjs(paths):
    folder = subprocess.run(
        ["bash", os.path.join(SOURCE, "tests/conformance/sheets/install-sheetjs.sh"),
         os.path.join(BASE, "sheetjs")], capture_output=True, text=True)
    if folder.returncode != 0:
        fail("installing the npm package xlsx failed: " + folder.stderr[-800:])
        return {}
    lib = os.path.join(folder.stdout.strip(), "node_modules", "xlsx")
    script = r"""
const X = require(process.argv[1]);
const out = {};
for (const f of process.argv.slice(2)) {
  const cells = [];
  try {
    const ws = X.readFile(f).Sheets[X.readFile(f).SheetNames[0]];
    for (const a of Object.keys(ws)) {
      if (a[0] === '!') continue;
      const p = X.utils.decode_cell(a);
      cells.push([p.r, p.c, ws[a].t, ws[a].v]);
    }
    out[f] = {cells: cells, ref: ws['!ref'] || ''};
  } catch (e) { out[f] = {error: String(e)}; }
}
process.stdout.write(JSON.stringify(out));
"""
    r = subprocess.run(["node", "-e", script, lib, *paths], capture_output=True, text=True)
    if r.returncode != 0:
        fail("node: " + r.stderr[-800:])
        return {}
    result = {}
    for f, d in json.loads(r.stdout).items():
        if "error" in d:
            fail("SheetJS %s: %s" % (f, d["error"]))
            continue
        cells = {}
        for row, col, t, v in d["cells"]:
            cells[(row, col)] = ("n", float(v)) if t == "n" else ("t", v) if t == "s" else (t, v)
        result[f] = clean(cells)
    return result


def libreoffice(paths):
    """Converts every file in one LibreOffice run (its start-up is slow)."""
    outdir = os.path.join(WORK, "lo")
    profile = "file://" + os.path.join(WORK, "lo-profile")
    r = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                        "--norestore", "--convert-to", "fods", "--outdir", outdir, *paths],
                       capture_output=True, text=True, timeout=400)
    result = {}
    for p in paths:
        out = os.path.join(outdir, os.path.splitext(os.path.basename(p))[0] + ".fods")
        if not os.path.exists(out):
            fail("LibreOffice could not read %s: %s" % (p, r.stderr[-500:]))
            continue
        result[p] = read_fods(out)
    return result


# -------------------------------------------------------------------- files

db = sqlite3.connect(DB)
tables = [r[0] for r in db.execute(
    "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
if "orders" not in tables:
    fail("the sample database has no orders table")

def build_files(folder, *options):
    """Every table, the edge table and a split export into Folder."""
    os.makedirs(folder, exist_ok=True)
    out_files = []  # (path, expected grid, expected XLS formats, description)
    for table in tables:
        cols = table_columns(db, table)
        out = os.path.join(folder, table + EXT)
        header, footer = "Report of " + table, "End of " + table
        export(DB, table, out, "--title", "--header", header, "--footer", footer,
               "--colors-fonts", "--columns", ",".join(n for n, _ in cols), *options)
        grid, formats = expected_grid(db, table, cols, header, footer)
        out_files.append((out, grid, formats, table))

    edge_out = os.path.join(folder, "edge" + EXT)
    export(edge_db, "edge", edge_out, "--title", *options)
    grid, formats = expected_grid(edge, "edge", table_columns(edge, "edge"))
    out_files.append((edge_out, grid, formats, "edge"))

    # A split export: every part is a worksheet of its own.
    cols = table_columns(db, "orders")
    split = os.path.join(folder, "split" + EXT)
    export(DB, "orders", split, "--title", "--colors-fonts", "--rows-per-file", "12",
           "--columns", ",".join(n for n, _ in cols), *options)
    count = db.execute("SELECT count(*) FROM orders").fetchone()[0]
    for part in range((count + 11) // 12):
        path = split if part == 0 else os.path.join(folder, "split%03d%s" % (part, EXT))
        grid, formats = expected_grid(db, "orders", cols,
                                      where="ORDER BY rowid LIMIT 12 OFFSET %d" % (12 * part))
        out_files.append((path, grid, formats, "split part %d" % part))
    return out_files


# Edge values: integer ranges, label lengths, dates at the ends of the
# integer range, texts with prefix characters and accented letters.
edge_db = os.path.join(WORK, "edge.sqlite")
edge = sqlite3.connect(edge_db)
edge.execute("CREATE TABLE edge (n INTEGER, s TEXT, d DATE, m MONEY)")
edge.executemany("INSERT INTO edge VALUES (?, ?, ?, ?)", [
    (0, "a" * 255, "1899-12-30", 0),
    (255, "b" * 256, "1900-01-01", -1.5),
    (256, "c" * 300, "2079-06-06", 1e12),
    (-1, "d" * 253, "2079-06-07", None),
    (32767, "e" * 254, "1800-01-01", 0.01),
    (32768, "", "2024-02-29", 7),
    (-32767, None, None, 8),
    (-32768, "O'Brien \"quoted\" ^caret", "2024-12-31", 9),
    (2147483647, "Grüße € café", "1999-12-31", 10),
    (None, "line one\nline two", "2000-01-01", 11),
])
edge.commit()

# The worksheet names its code page; the DOS formats write labels in the
# code page their readers take them in (LibreOffice and gnumeric 850 for WK1,
# LibreOffice 437 for WQ1). SheetJS takes WQ1 labels as UTF-8: it is compared
# on the labels that are ASCII, where the two agree.
if FMT == "wks":
    ENCODING = "cp850"
elif FMT == "quattro":
    ENCODING = "cp437"
files = build_files(WORK)

# Pictures and blobs: never their bytes in a text cell, but the grid's words.
binary_out = os.path.join(WORK, "binary" + EXT)
export(DB, "parts", binary_out, "--columns", "PartNo,Photo,Datasheet")
binary_grid = {}
for r, row in enumerate(db.execute("SELECT Photo, Datasheet FROM parts ORDER BY rowid")):
    for c, (value, word) in enumerate(zip(row, ("(GRAPHIC)", "(BLOB)")), 1):
        if value is not None:
            binary_grid[(r, c)] = ("t", word if len(value) else word.lower())

# The row limit: a file of exactly as many rows as the format holds, and one
# row more, which must be refused (naming RowsPerFile) without a file.
big_db = os.path.join(WORK, "big.sqlite")
b = sqlite3.connect(big_db)
b.execute("CREATE TABLE t (n INTEGER)")
b.executemany("INSERT INTO t VALUES (?)", ((i,) for i in range(ROW_LIMIT + 1)))
b.commit()
b.execute("CREATE TABLE exact AS SELECT n FROM t WHERE n < %d" % ROW_LIMIT)
b.commit()
limit_out = os.path.join(WORK, "limit" + EXT)
export(big_db, "exact", limit_out)  # no title: the records fill every row
over_out = os.path.join(WORK, "over" + EXT)
r = export(big_db, "t", over_out, expect_ok=False)
if r.returncode == 0 or "RowsPerFile" not in r.stderr or os.path.exists(over_out):
    fail("one row past the limit: exit %d, %r, file left: %s" % (
        r.returncode, r.stderr, os.path.exists(over_out)))
limit_grid = {(i, 0): ("n", float(i)) for i in range(ROW_LIMIT)}

# ---------------------------------------------------------------- readings

for path, _, _, name in files:
    if os.path.exists(path):
        if check_label_bytes(path) == 0:
            fail("%s: no label records at all" % name)
    else:
        fail("%s was not written" % path)

paths = [f[0] for f in files if os.path.exists(f[0])]
lo_paths = paths + ([limit_out] if FMT == "quattro" else []) + [binary_out]
lo = libreoffice(lo_paths)
lo_tolerance = 1e-9 if FMT == "xls" else 1e-7  # the DOS formats' numbers come back rounded
for path, grid, _, name in files:
    if path in lo:
        compare("LibreOffice", name, lo[path][0], grid, lo_tolerance, controls=False)

if binary_out in lo:
    cells = {k: v for k, v in lo[binary_out][0].items() if k[1] > 0}
    compare("LibreOffice", "binary", cells, binary_grid, controls=False)

if FMT == "xls":
    for path, grid, formats, name in files:
        if not os.path.exists(path):
            continue
        cells, got_formats, fonts, widths, book = read_xlrd(path)
        compare("xlrd", name, cells, grid)
        for key, fmt in formats.items():
            if got_formats.get(key) != fmt:
                fail("xlrd: %s cell %s: format %r, expected %r" % (
                    name, key, got_formats.get(key), fmt))
                break
        if widths != xls_widths(path):
            fail("xlrd: %s: column widths %r, written %r" % (name, widths, xls_widths(path)))
        if name in tables or name.startswith("split"):
            # Font 0 is Arial 8; titles are bold, data cells are not.
            if not book.font_list or book.font_list[0].name != "Arial" or \
                    book.font_list[0].height != 160:
                fail("xlrd: %s: first font %r" % (name, book.font_list[:1]))
            title_row = 1 if name in tables else 0
            title_font = fonts.get((title_row, 0))
            data_font = fonts.get((title_row + 1, 0))
            if not title_font or not title_font.bold or not data_font or data_font.bold:
                fail("xlrd: %s: title font %r, data font %r" % (name, title_font, data_font))
            if len(book.font_list) > 4:
                fail("xlrd: %s: %d fonts" % (name, len(book.font_list)))
    cells = read_xlrd(limit_out)[0]
    compare("xlrd", "limit", cells, limit_grid)

if FMT == "xls":
    # gnumeric: every label and number, and no warning.
    for path, grid, _, name in files:
        if os.path.exists(path):
            compare("gnumeric", name, read_gnumeric(path), grid, controls="crlf")

    # What LibreOffice shows: dates, times and date-times in the export's own
    # patterns (the text the CSV export of the same table holds), currency
    # with its symbol.
    import csv
    orders_xls = os.path.join(WORK, "orders" + EXT)
    orders_csv = os.path.join(WORK, "orders-shown.csv")
    cols = table_columns(db, "orders")
    export(DB, "orders", orders_csv, "--title", "--header", "Report of orders", "--footer",
           "End of orders", "--colors-fonts", "--columns", ",".join(n for n, _ in cols))
    if orders_xls in lo and os.path.exists(orders_csv):
        with open(orders_csv, newline="", encoding="cp1252") as f:
            csv_rows = list(csv.reader(f))
        shown = lo[orders_xls][1]["shown"]
        checked = 0
        for c, (_, decl) in enumerate(cols):
            t = base_type(decl)
            if t not in ("DATE", "TIME", "DATETIME", "TIMESTAMP", "MONEY", "CURRENCY"):
                continue
            for r in range(2, len(csv_rows) - 1):
                text = csv_rows[r][c] if c < len(csv_rows[r]) else ""
                got = shown.get((r, c), "")
                if not text:
                    continue
                checked += 1
                if t in ("MONEY", "CURRENCY"):
                    ok = "$" in got and any(ch.isdigit() for ch in got)
                elif t != "TIME" and " " not in text:
                    # A date-time at midnight is written as its date alone.
                    ok = got.split(" ")[0] == text
                else:
                    ok = got == text
                if not ok:
                    fail("LibreOffice shows %r in orders cell (%d, %d), the export wrote %r" % (
                        got, r, c, text))
                    break
        if checked == 0:
            fail("orders: no date, time or currency cell to check")

if FMT == "wks":
    for path, grid, _, name in files + [(limit_out, limit_grid, None, "limit")]:
        if os.path.exists(path):
            compare("gnumeric", name, read_gnumeric(path), grid, controls="crlf")

def ascii_cells(cells, want):
    """The cells whose expected text is ASCII (numbers included)."""
    return {k: v for k, v in cells.items()
            if k not in want or want[k][0] != "t" or want[k][1].isascii()}


if FMT == "quattro":
    sj = read_sheetjs([f[0] for f in files] + [limit_out])
    for path, grid, _, name in files + [(limit_out, limit_grid, None, "limit")]:
        if path in sj:
            compare("SheetJS", name, ascii_cells(sj[path], grid), ascii_cells(grid, grid))
    if limit_out in lo:
        compare("LibreOffice", "limit", lo[limit_out][0], limit_grid, lo_tolerance)
    # Numbers as LibreOffice shows them: with their decimals (1150.46, not 1150).
    for path, grid, _, name in files:
        if path not in lo or name not in tables:
            continue
        shown = lo[path][1]["shown"]
        for key, (kind, value) in grid.items():
            if kind != "n":
                continue
            text = shown.get(key, "")
            try:
                ok = abs(float(text.replace(",", "")) - value) <= 1e-9 * max(1.0, abs(value))
            except ValueError:
                ok = False
            if not ok:
                fail("LibreOffice: %s cell %s shows %r for %r" % (name, key, text, value))
    # Column widths as LibreOffice reads them: in proportion to the widths written.
    orders = os.path.join(WORK, "orders" + EXT)
    if orders in lo:
        written = wq1_widths(orders)
        read = lo[orders][1]["widths"]
        ratios = []
        for col, width in written.items():
            w = read[col] if col < len(read) else None
            if not w or not w.endswith("in"):
                fail("LibreOffice: orders column %d width %r" % (col, w))
                continue
            ratios.append(float(w[:-2]) / width)
        if ratios and max(ratios) > min(ratios) * 1.15:
            fail("LibreOffice: column widths %r not in proportion to %r" % (read, written))

sys.exit(chk.finish())
