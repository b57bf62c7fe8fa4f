#!/usr/bin/env python3
"""The .xlsx writer read back by openpyxl, LibreOffice and SheetJS: every table
of the sample database comes back with the values and types the database
holds (numbers are numbers, dates are dates, Booleans are Booleans), the
titles frozen and the filter on the title row; Greek, Cyrillic and accented
Latin text is intact on a UTF-8 system; a table of 1,100,000 rows fills a
first sheet of 1,048,576 rows and goes on on a second one below repeated
titles."""

import datetime
import json
import os
import shutil
import sqlite3
import subprocess
import sys

if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
    os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)])

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "sheets"))
import fods  # noqa: E402
import openpyxl  # noqa: E402  (python3-openpyxl)

EXPORT = os.environ["KVT_EXPORT"]
SOURCE = os.environ["KVT_SOURCE_DIR"]
BASE = os.environ.get("KVT_WORK_DIR", "/tmp/kvt-conformance")
DB = os.environ["KVT_SAMPLE_DB"]
WORK = os.path.join(BASE, "xlsx")
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
# A UTF-8 system: no code page given, the text goes through as it is.
ENV = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
ENV["LANG"] = "C.UTF-8"
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def export(db, table, out, *options):
    cmd = [EXPORT, "--db", db, "--table", table, "-o", out, "--no-progress", *options]
    r = subprocess.run(cmd, capture_output=True, text=True, env=ENV)
    if r.returncode != 0 or "warning" in r.stderr:
        fail("%s: exit %d: %s" % (" ".join(cmd), r.returncode, r.stderr))


def base_type(decl):
    return decl.upper().split("(")[0].strip()


def expect(decl, value):
    """The value openpyxl gives for a stored value."""
    t = base_type(decl)
    if value is None or value == "":
        return None
    if t in ("BOOLEAN", "BOOL"):
        return bool(value)
    if t in ("INTEGER", "INT", "SMALLINT", "TINYINT", "MEDIUMINT", "BIGINT"):
        return int(value)
    if t in ("REAL", "DOUBLE", "FLOAT", "NUMERIC", "DECIMAL", "MONEY", "CURRENCY"):
        return float(value)
    if t in ("DATE", "TIME", "DATETIME", "TIMESTAMP"):
        # Typed cells keep the fractions of a second the texts leave out.
        text = str(value).replace("T", " ")
        dt = None
        for candidate in (text, text[:19]):
            for f in ("%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d",
                      "%H:%M:%S.%f", "%H:%M:%S", "%H:%M"):
                try:
                    dt = datetime.datetime.strptime(candidate, f)
                    break
                except ValueError:
                    pass
            if dt:
                break
        if t == "TIME":
            return dt.time()
        if dt < datetime.datetime(1900, 3, 1):
            # Before the spreadsheets' 1 March 1900 a date stays the text written.
            return "%d/%d/%d" % (dt.month, dt.day, dt.year) + (
                dt.strftime(" %I:%M:%S %p").replace(" 0", " ") if t != "DATE" and (
                    dt.hour or dt.minute or dt.second) else "")
        return dt
    return str(value)


def same(got, want):
    if isinstance(want, float) and isinstance(got, (int, float)) and not isinstance(got, bool):
        return abs(got - want) <= 1e-9 * max(1.0, abs(want))
    if isinstance(want, datetime.datetime) and isinstance(got, datetime.datetime):
        return abs((got - want).total_seconds()) < 0.001
    if isinstance(want, datetime.time) and isinstance(got, datetime.time):
        return abs((datetime.datetime.combine(datetime.date.min, got) -
                    datetime.datetime.combine(datetime.date.min, want)).total_seconds()) < 0.001
    return type(got) is type(want) and got == want


def strip(text):
    return "".join(ch for ch in text if ch not in "\t\r\n")


def columns(db, table):
    return [(c[1], c[2]) for c in db.execute('PRAGMA table_info("%s")' % table)
            if base_type(c[2]) not in ("BLOB", "PICTURE", "IMAGE", "GRAPHIC")]


EPOCH = datetime.datetime(1899, 12, 30)

# SheetJS (the npm package xlsx, installed as the WQ1 test installs it): for
# each file, each sheet's name, range, filter and cells as [row, col, type,
# value, date format]; with "sequence", the first column of every sheet is
# checked in node against 0, 1, 2 ... below its title (so that 1,100,000 values
# need not travel as JSON).
SHEETJS = r"""
const X = require(process.argv[1]);
const mode = process.argv[2];
const out = {};
for (const f of process.argv.slice(3)) {
  try {
    const wb = X.readFile(f, {cellNF: true, dense: false});
    out[f] = wb.SheetNames.map((name) => {
      const ws = wb.Sheets[name];
      const sheet = {name: name, ref: ws['!ref'] || '',
                     filter: ws['!autofilter'] ? ws['!autofilter'].ref : null};
      if (mode === 'sequence') {
        const range = X.utils.decode_range(sheet.ref);
        const title = ws['A1'];
        sheet.title = title ? title.v : null;
        sheet.rows = range.e.r + 1;
        sheet.values = 0;
        for (let r = 1; r <= range.e.r; ++r) {
          const c = ws[X.utils.encode_cell({r: r, c: 0})];
          if (!c || c.t !== 'n') { sheet.bad = [r, c ? c.t : null, c ? c.v : null]; break; }
          if (sheet.first === undefined) sheet.first = c.v;
          if (c.v !== sheet.first + sheet.values) { sheet.bad = [r, c.t, c.v]; break; }
          ++sheet.values;
        }
      } else {
        sheet.cells = [];
        for (const a of Object.keys(ws)) {
          if (a[0] === '!') continue;
          const p = X.utils.decode_cell(a);
          const c = ws[a];
          sheet.cells.push([p.r, p.c, c.t, c.v, c.t === 'n' && !!c.z && X.SSF.is_date(c.z)]);
        }
      }
      return sheet;
    });
  } catch (e) { out[f] = {error: String(e)}; }
}
process.stdout.write(JSON.stringify(out));
"""


def sheetjs(paths, mode="cells"):
    folder = subprocess.run(
        ["bash", os.path.join(SOURCE, "tests/conformance/sheets/install-sheetjs.sh"),
         os.path.join(BASE, "sheetjs")], capture_output=True, text=True)
    if folder.returncode != 0:
        fail("installing the npm package xlsx failed: " + folder.stderr[-800:])
        return {}
    lib = os.path.join(folder.stdout.strip(), "node_modules", "xlsx")
    r = subprocess.run(["node", "--max-old-space-size=4096", "-e", SHEETJS, lib, mode, *paths],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("SheetJS: node: " + r.stderr[-800:])
        return {}
    result = json.loads(r.stdout)
    for f, d in result.items():
        if isinstance(d, dict) and "error" in d:
            fail("SheetJS could not read %s: %s" % (f, d["error"]))
    return {f: d for f, d in result.items() if isinstance(d, list)}


def serial(value):
    """The day number a spreadsheet keeps for a date, a date-time or a time."""
    if isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6) / 86400
    d = value - EPOCH
    return d.days + (d.seconds + d.microseconds / 1e6) / 86400


def sheetjs_same(cell, want):
    """Whether a SheetJS cell (type, value, date format) holds the value openpyxl should."""
    t, v, is_date = cell
    if want is None:
        return t is None or (t == "s" and v == "")
    if isinstance(want, bool):
        return t == "b" and v is want
    if isinstance(want, (int, float)):
        return t == "n" and not is_date and abs(v - want) <= 1e-9 * max(1.0, abs(want))
    if isinstance(want, (datetime.datetime, datetime.time)):
        # A thousandth of a second, in days.
        return t == "n" and is_date and abs(v - serial(want)) < 0.001 / 86400
    return t == "s" and v == want


# ----------------------------------------------------------- sample tables

db = sqlite3.connect(DB)
tables = [r[0] for r in db.execute(
    "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
files = []
for table in tables:
    cols = columns(db, table)
    out = os.path.join(WORK, table + ".xlsx")
    export(DB, table, out, "--title", "--colors-fonts", "--columns", ",".join(n for n, _ in cols),
           "--set", "FreezeTitles=True", "--set", "AutoFilter=True")
    rows = db.execute('SELECT %s FROM "%s"' % (",".join('"%s"' % n for n, _ in cols), table))
    want = [[n for n, _ in cols]] + [[expect(d, v) for (_, d), v in zip(cols, row)]
                                     for row in rows]
    files.append((out, table, want))

for out, table, want in files:
    if not os.path.exists(out):
        fail("%s was not written" % out)
        continue
    wb = openpyxl.load_workbook(out)
    ws = wb.worksheets[0]
    if len(wb.worksheets) != 1 or ws.title != "Sheet1":
        fail("openpyxl: %s: sheets %r" % (table, wb.sheetnames))
    if ws.freeze_panes != "A2":
        fail("openpyxl: %s: frozen at %r" % (table, ws.freeze_panes))
    last_col = openpyxl.utils.get_column_letter(len(want[0]))
    if ws.auto_filter.ref != "A1:%s%d" % (last_col, len(want)):
        fail("openpyxl: %s: filter %r" % (table, ws.auto_filter.ref))
    got = [list(r) for r in ws.iter_rows(values_only=True)]
    bad = 0
    for r, row in enumerate(want):
        for c, value in enumerate(row):
            g = got[r][c] if r < len(got) and c < len(got[r]) else None
            if not same(g, value):
                bad += 1
                if bad <= 5:
                    fail("openpyxl: %s cell (%d, %d): read %r, expected %r" % (table, r, c, g, value))
    if len(got) != len(want):
        fail("openpyxl: %s: %d rows, expected %d" % (table, len(got), len(want)))
    # Titles bold, widths from the column model.
    if not ws.cell(1, 1).font.b:
        fail("openpyxl: %s: title font not bold" % table)
    if not ws.column_dimensions["A"].width:
        fail("openpyxl: %s: no column width" % table)

# LibreOffice: the same values, dates as dates, in one office run.
lo_out = os.path.join(WORK, "lo")
profile = "file://" + os.path.join(WORK, "lo-profile")
r = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                    "--convert-to", "fods", "--outdir", lo_out] + [f[0] for f in files],
                   capture_output=True, text=True, timeout=400)
for out, table, want in files:
    path = os.path.join(lo_out, table + ".fods")
    if not os.path.exists(path):
        fail("LibreOffice could not read %s: %s" % (out, r.stderr[-300:]))
        continue
    d = fods.read(path)
    cells, shown = d["cells"], d["shown"]
    bad = 0
    for r_, row in enumerate(want):
        for c, value in enumerate(row):
            vt, v = cells.get((r_, c), (None, None))
            if value is None:
                ok = vt is None or v == ""
            elif isinstance(value, bool):
                # LibreOffice keeps a Boolean as a number shown as TRUE or FALSE.
                ok = shown.get((r_, c)) == ("TRUE" if value else "FALSE")
            elif isinstance(value, (int, float)):
                ok = vt in ("float", "currency", "percentage") and abs(v - value) <= 1e-9 * max(1, abs(value))
            elif isinstance(value, datetime.datetime):
                ok = vt == "date" and v.startswith(value.strftime("%Y-%m-%d"))
            elif isinstance(value, datetime.time):
                ok = vt == "time" and v.startswith(value.strftime("PT%HH%MM%S"))
            else:
                # The flat file keeps tabs and line breaks as elements of
                # their own, which the reader leaves out.
                ok = vt == "string" and strip(v) == strip(value)
            if not ok:
                bad += 1
                if bad <= 5:
                    fail("LibreOffice: %s cell (%d, %d): read %r %r, expected %r" % (
                        table, r_, c, vt, v, value))

# SheetJS: the same values and types, one sheet each with the filter's range.
sj = sheetjs([f[0] for f in files])
for out, table, want in files:
    sheets = sj.get(out)
    if sheets is None:
        continue
    if [sh["name"] for sh in sheets] != ["Sheet1"]:
        fail("SheetJS: %s: sheets %r" % (table, [sh["name"] for sh in sheets]))
        continue
    sheet = sheets[0]
    last = "%s%d" % (openpyxl.utils.get_column_letter(len(want[0])), len(want))
    if sheet["filter"] != "A1:" + last:
        fail("SheetJS: %s: filter %r" % (table, sheet["filter"]))
    got = {(r, c): (t, v, d) for r, c, t, v, d in sheet["cells"]}
    bad = 0
    for r, row in enumerate(want):
        for c, value in enumerate(row):
            cell = got.pop((r, c), (None, None, False))
            if not sheetjs_same(cell, value):
                bad += 1
                if bad <= 5:
                    fail("SheetJS: %s cell (%d, %d): read %r, expected %r" % (table, r, c, cell, value))
    if got:
        fail("SheetJS: %s: cells beyond the table: %r" % (table, sorted(got)[:5]))

# ----------------------------------------------------------------- text

texts = ["Καλημέρα κόσμε", "Привет, мир", "Müller Straße café", "naïve façade œuvre", "数据导出"]
udb = os.path.join(WORK, "unicode.sqlite")
u = sqlite3.connect(udb)
u.execute("CREATE TABLE t (s TEXT)")
u.executemany("INSERT INTO t VALUES (?)", [(t,) for t in texts])
u.commit()
uout = os.path.join(WORK, "unicode.xlsx")
export(udb, "t", uout)
if os.path.exists(uout):
    got = [r[0] for r in openpyxl.load_workbook(uout).worksheets[0].iter_rows(values_only=True)]
    if got != texts:
        fail("openpyxl: text %r, expected %r" % (got, texts))
    for sheet in sheetjs([uout]).get(uout, []):
        cells = {r: v for r, c, t, v, d in sheet["cells"] if c == 0 and t == "s"}
        got = [cells.get(i) for i in range(len(texts))]
        if got != texts or len(sheet["cells"]) != len(texts):
            fail("SheetJS: text %r, expected %r" % (got, texts))

# ------------------------------------------------------------ empty rows

# The blank row after the titles and a record of empty values keep their rows.
edb = os.path.join(WORK, "empty.sqlite")
e = sqlite3.connect(edb)
e.execute("CREATE TABLE t (a INTEGER, b TEXT)")
e.executemany("INSERT INTO t VALUES (?, ?)", [(1, "x"), (None, None), (3, "z")])
e.commit()
eout = os.path.join(WORK, "empty.xlsx")
export(edb, "t", eout, "--title", "--blank-row", "--set", "FreezeTitles=True")
if os.path.exists(eout):
    ws = openpyxl.load_workbook(eout).worksheets[0]
    got = [tuple(r) for r in ws.iter_rows(values_only=True)]
    want = [("a", "b"), (None, None), (1, "x"), (None, None), (3, "z")]
    if got != want or ws.freeze_panes != "A3":
        fail("openpyxl: empty rows: %r frozen at %r, expected %r at A3" % (got, ws.freeze_panes, want))

# --------------------------------------------------- more rows than a sheet

N = 1100000
bdb = os.path.join(WORK, "big.sqlite")
b = sqlite3.connect(bdb)
b.execute("CREATE TABLE t (n INTEGER)")
b.execute("WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < %d) "
          "INSERT INTO t SELECT i FROM c" % (N - 1))
b.commit()
bout = os.path.join(WORK, "big.xlsx")
export(bdb, "t", bout, "--title")
if os.path.exists(bout):
    wb = openpyxl.load_workbook(bout, read_only=True)
    if wb.sheetnames != ["Sheet1", "Sheet2"]:
        fail("openpyxl: big: sheets %r" % wb.sheetnames)
    else:
        expected_next = 0
        for s, ws in enumerate(wb.worksheets):
            rows = 0
            for i, (v,) in enumerate(ws.iter_rows(values_only=True)):
                rows += 1
                if i == 0:
                    if v != "n":
                        fail("openpyxl: big sheet %d starts with %r" % (s + 1, v))
                elif v != expected_next:
                    fail("openpyxl: big sheet %d row %d: %r, expected %r" % (s + 1, i + 1, v, expected_next))
                    break
                else:
                    expected_next += 1
            if s == 0 and rows != 1048576:
                fail("openpyxl: big: first sheet has %d rows" % rows)
        if expected_next != N:
            fail("openpyxl: big: %d records read back, expected %d" % (expected_next, N))
    # LibreOffice: every sheet as a CSV file of its own, text cells quoted and
    # numbers not, so that the numbers are seen to be numbers.
    lo_big = os.path.join(WORK, "lo-big")
    r = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                        "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false,-1",
                        "--outdir", lo_big, bout], capture_output=True, text=True, timeout=400)
    expected_next = 0
    for s, name in enumerate(["Sheet1", "Sheet2"]):
        path = os.path.join(lo_big, "big-%s.csv" % name)
        if not os.path.exists(path):
            fail("LibreOffice: big: no sheet %s: %s" % (name, r.stderr[-300:]))
            break
        lines = open(path, encoding="utf-8").read().splitlines()
        if lines[:1] != ['"n"']:
            fail("LibreOffice: big sheet %s starts with %r" % (name, lines[:1]))
        for i, line in enumerate(lines[1:]):
            if line != str(expected_next):
                fail("LibreOffice: big sheet %s row %d: %r, expected %d" % (name, i + 2, line, expected_next))
                break
            expected_next += 1
        if s == 0 and len(lines) != 1048576:
            fail("LibreOffice: big: first sheet has %d rows" % len(lines))
    if expected_next != N:
        fail("LibreOffice: big: %d records read back, expected %d" % (expected_next, N))
    # SheetJS: the same two sheets, each below its own title, the numbers on.
    sheets = sheetjs([bout], "sequence").get(bout, [])
    if [sh["name"] for sh in sheets] != ["Sheet1", "Sheet2"]:
        fail("SheetJS: big: sheets %r" % [sh["name"] for sh in sheets])
    else:
        start = 0
        for sh in sheets:
            if sh["title"] != "n" or sh.get("bad") or sh.get("first", start) != start:
                fail("SheetJS: big: sheet %s: title %r, first %r, stopped at %r" % (
                    sh["name"], sh["title"], sh.get("first"), sh.get("bad")))
            start += sh["values"]
        if sheets[0]["rows"] != 1048576 or start != N:
            fail("SheetJS: big: first sheet %d rows, %d records in all, expected 1048576 and %d" % (
                sheets[0]["rows"], start, N))

print("xlsx: %d files, %d failures" % (len(files) + 3, len(failures)))
sys.exit(1 if failures else 0)
