#!/usr/bin/env python3
"""The workbook and word-processor targets, read back by other programs:
workbooks by xlrd (.xls) and openpyxl (.xlsx), documents by python-docx.

One private office serves the exports (started here in its own process
group, ended at the end); one export starts an office of its own, and
afterwards no process of it may be left."""

import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
sys.path.append("/usr/lib/python3/dist-packages")
import sample  # noqa: E402
import docx  # noqa: E402
import docx.enum.text  # noqa: E402
import openpyxl  # noqa: E402
import xlrd  # noqa: E402

chk = sample.Checker("office")
SHEET = "Korvanta 4.50"
SOFFICE = "/usr/lib/libreoffice/program/soffice"


def listed_formats():
    r = subprocess.run([sample.EXPORT, "--list-formats"], capture_output=True, text=True)
    return r.stdout.split()


if "excel" not in listed_formats() or "word" not in listed_formats():
    chk.fail("kvt-export lists no excel or word format: is the office suite installed (scripts/setup.sh)?")
    sys.exit(chk.finish())

# ------------------------------------------------------- the shared office

private = tempfile.mkdtemp(prefix="kvt-conf-office-")
pipe = "kvt-conf-office-%d" % os.getpid()
office = subprocess.Popen(
    [SOFFICE, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
     "--nolockcheck", "-env:UserInstallation=file://" + private + "/profile",
     "--accept=pipe,name=%s;urp;" % pipe],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    start_new_session=True)
socket = "/tmp/OSL_PIPE_%d_%s" % (os.getuid(), pipe)
deadline = time.time() + 120
while not os.path.exists(socket) and time.time() < deadline and office.poll() is None:
    time.sleep(0.1)
time.sleep(0.5)
SHARED = ["--set", "UseCurrentInstance=true", "--office-pipe", pipe]


def end_office():
    try:
        os.killpg(office.pid, signal.SIGTERM)
        office.wait(timeout=15)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        pass
    try:
        os.killpg(office.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    office.wait()
    # An office ended by a signal leaves the socket of its pipe behind.
    if os.path.exists(socket):
        os.unlink(socket)
    shutil.rmtree(private, ignore_errors=True)


def export(table, out, *options, db=None, shared=True):
    # An .xlsx output name alone selects the native writer: the office's
    # workbook is asked for by name.
    by_name = ["--format", "excel"] if out.endswith(".xlsx") and "--format" not in options else []
    cmd = [sample.EXPORT, "--db", db or sample.DB, "--table", table, "-o", out, "--no-progress",
           *(SHARED if shared else []), *by_name, *options]
    return subprocess.run(cmd, capture_output=True, text=True)


def exported(table, out, *options, **kw):
    r = export(table, out, *options, **kw)
    if r.returncode != 0:
        chk.fail("export of %s to %s: exit %d: %s" % (table, out, r.returncode, r.stderr))
    return r.returncode == 0


def width_of(decl):
    """The column width the dataset gives a declared type, at most 50."""
    m = re.match(r"(?:VAR)?CHAR\((\d+)\)", decl)
    if m:
        return min(int(m.group(1)), 50)
    m = re.match(r"NUMERIC\((\d+)", decl)
    if m:
        return int(m.group(1)) + 2
    return {"INTEGER": 11, "SMALLINT": 6, "BIGINT": 15, "DATETIME": 18, "DATE": 10, "TIME": 10,
            "BOOLEAN": 5}.get(decl, 10)


def same_text(decl, value, text):
    """Whether a text cell shows the stored value: the field's own text
    (Booleans as True and False), numbers with the ISO settings."""
    if decl == "BOOLEAN":
        return text == ("True" if value else "False")
    return sample.same(decl, value, text)


def widths(ws):
    """Column widths of an openpyxl sheet by column number (its column
    dimensions cover ranges of columns of the same width)."""
    out = {}
    for dim in ws.column_dimensions.values():
        for n in range(dim.min, dim.max + 1):
            out[n] = dim.width
    return out


def integer(decl):
    return decl in ("INTEGER", "SMALLINT")


def dated(decl):
    return decl in ("DATE", "TIME", "DATETIME")


def stored_parts(decl, value):
    """The stored date-time value as (y, m, d, h, n, s), time-only as zeros."""
    n = [int(x) for x in re.findall(r"\d+", value)]
    if decl == "TIME":
        return (0, 0, 0) + tuple(n[:3])
    return tuple((n + [0, 0, 0])[:6])


db = sample.connect()
orders_cols = sample.columns(db, "orders")
orders = sample.rows(db, "orders", orders_cols)

try:
    # ------------------------------------------------- orders as .xls (xlrd)
    xls = chk.path("orders.xls")
    if exported("orders", xls, "--format", "excel", "--title", "--colors-fonts", *sample.ISO):
        book = xlrd.open_workbook(xls, formatting_info=True)
        chk.check(book.sheet_names()[0] == SHEET, "xls sheets: %r" % book.sheet_names())
        ws = book.sheet_by_name(SHEET)
        chk.check(ws.nrows == len(orders) + 1, "xls rows %d for %d records" % (ws.nrows, len(orders)))
        for k, (name, decl) in enumerate(orders_cols):
            title = ws.cell(0, k)
            chk.check(title.value == name, "xls title %d: %r" % (k, title.value))
            xf = book.xf_list[title.xf_index]
            chk.check(book.font_list[xf.font_index].weight >= 700, "xls title %s is not bold" % name)
            fill = book.colour_map.get(xf.background.pattern_colour_index)
            chk.check(fill == (192, 192, 192), "xls title %s fill %r" % (name, fill))
            width = ws.colinfo_map[k].width / 256 if k in ws.colinfo_map else None
            chk.check(width is not None and abs(width - width_of(decl)) < 0.05,
                      "xls width of %s: %r, want %d" % (name, width, width_of(decl)))
            for r, row in enumerate(orders, start=1):
                cell, value = ws.cell(r, k), row[k]
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str
                font = book.font_list[xf.font_index]
                chk.check(font.name == "MS Sans Serif" and font.height == 160 and font.weight < 700,
                          "xls %s row %d font %s %d" % (name, r, font.name, font.height))
                if value is None or value == "":
                    chk.check(cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK),
                              "xls %s row %d: %r for NULL" % (name, r, cell.value))
                elif integer(decl):
                    chk.check(cell.ctype == xlrd.XL_CELL_NUMBER and cell.value == value and fmt == "0",
                              "xls %s row %d: %r (%s), want %r as a number in '0'" % (name, r, cell.value, fmt, value))
                elif dated(decl):
                    got = xlrd.xldate_as_tuple(cell.value, book.datemode) if cell.ctype == xlrd.XL_CELL_DATE else None
                    chk.check(got == stored_parts(decl, value),
                              "xls %s row %d: %r, want the date %r" % (name, r, cell.value, value))
                else:
                    chk.check(cell.ctype == xlrd.XL_CELL_TEXT and fmt == "@" and same_text(decl, value, cell.value),
                              "xls %s row %d: %r (%s), want %r as text in '@'" % (name, r, cell.value, fmt, value))

    # ---------------------------------------------- orders as .xlsx (openpyxl)
    xlsx = chk.path("orders.xlsx")
    if exported("orders", xlsx, "--title", *sample.ISO, "--set", "PageSetup.UseDefault=false",
                "--set", "PageSetup.LeftMargin=36", "--set", "PageSetup.TopMargin=72",
                "--set", "PageSetup.Orientation=emLandscape"):
        ws = openpyxl.load_workbook(xlsx)[SHEET]
        chk.check((ws.page_margins.left, ws.page_margins.top) == (0.5, 1.0),
                  "xlsx margins %r %r (inches)" % (ws.page_margins.left, ws.page_margins.top))
        chk.check(ws.page_setup.orientation == "landscape", "xlsx orientation %r" % ws.page_setup.orientation)
        got = widths(ws)
        for k, (name, decl) in enumerate(orders_cols):
            width = got.get(k + 1)
            chk.check(width is not None and abs(width - width_of(decl)) < 0.05,
                      "xlsx width of %s: %r" % (name, width))
            for r, row in enumerate(orders, start=2):
                cell, value = ws.cell(r, k + 1), row[k]
                if value is None or value == "":
                    chk.check(cell.value is None, "xlsx %s row %d: %r for %r" % (name, r, cell.value, value))
                elif integer(decl):
                    chk.check(cell.value == value and cell.number_format == "0",
                              "xlsx %s row %d: %r %s" % (name, r, cell.value, cell.number_format))
                elif not dated(decl):
                    chk.check(isinstance(cell.value, str) and cell.number_format == "@"
                              and same_text(decl, value, cell.value),
                              "xlsx %s row %d: %r %s, want %r" % (name, r, cell.value, cell.number_format, value))

    # ---------- merging below a sheet named like KeyGenerator with 10 rows
    merge = chk.path("merge.xlsx")
    wb = openpyxl.Workbook()
    wb.active.title = "Other"
    wb["Other"]["A1"] = "keep me"
    target = wb.create_sheet(SHEET)
    for r in range(1, 11):
        target.cell(r, 1, "old %d" % r)
    wb.save(merge)
    if exported("customers", merge, "--merge", "--title", "--header", "Merged header"):
        wb = openpyxl.load_workbook(merge)
        ws = wb[SHEET]
        chk.check(wb.sheetnames == ["Other", SHEET], "merge sheets %r" % wb.sheetnames)
        chk.check([ws.cell(r, 1).value for r in range(1, 11)] == ["old %d" % r for r in range(1, 11)],
                  "merge: the old rows changed")
        chk.check(ws["A11"].value is None and ws["A12"].value is None, "merge: rows 11-12 not empty")
        chk.check(ws["A13"].value == "Merged header", "merge: A13 %r" % ws["A13"].value)
        chk.check(ws["A14"].value == "CustNo", "merge: title row A14 %r" % ws["A14"].value)
        chk.check(wb["Other"]["A1"].value == "keep me", "merge: the other sheet changed")

    # ------------------------------- 28 columns fill column AB; widths capped
    wide_db = chk.path("wide.sqlite")
    if os.path.exists(wide_db):
        os.remove(wide_db)
    w = sqlite3.connect(wide_db)
    w.execute("CREATE TABLE wide (%s, Note VARCHAR(80))" % ", ".join("c%d INTEGER" % i for i in range(1, 28)))
    w.execute("INSERT INTO wide VALUES (%s, 'last column')" % ", ".join(str(i * 10) for i in range(1, 28)))
    w.commit()
    w.close()
    wide = chk.path("wide.xlsx")
    if exported("wide", wide, "--title", db=wide_db):
        ws = openpyxl.load_workbook(wide)[SHEET]
        chk.check(ws.max_column == 28, "wide: %d columns" % ws.max_column)
        chk.check(ws["AB1"].value == "Note" and ws["AB2"].value == "last column",
                  "wide: AB1/AB2 %r %r" % (ws["AB1"].value, ws["AB2"].value))
        chk.check(ws["AA2"].value == 270, "wide: AA2 %r" % ws["AA2"].value)
        chk.check(widths(ws).get(28) == 50, "wide: width of 80 gave %r" % widths(ws).get(28))

    # ------------------- graphic fields: an empty cell with a picture over it
    pics = chk.path("industry.xlsx")
    ind_cols = sample.columns(db, "industry", binary=True)
    logo = [n for n, _ in ind_cols].index("Logo")
    logos = [row[0] is not None for row in db.execute("SELECT Logo FROM industry ORDER BY rowid")]
    if exported("industry", pics, "--title"):
        ws = openpyxl.load_workbook(pics)[SHEET]
        anchors = sorted((img.anchor._from.row + 1, img.anchor._from.col + 1) for img in ws._images)
        want = [(r, logo + 1) for r, has in enumerate(logos, start=2) if has]
        chk.check(anchors == want, "pictures at %r, want %r" % (anchors, want))
        for r, has in enumerate(logos, start=2):
            cell = ws.cell(r, logo + 1)
            chk.check(cell.value is None, "picture cell row %d holds %r" % (r, cell.value))
            if has:
                img = [i for i in ws._images if i.anchor._from.row + 1 == r][0]
                height = ws.row_dimensions[r].height
                chk.check(height is not None and abs(height - img.height * 0.75) < 1,
                          "row %d is %r points high for a picture of %d pixels" % (r, height, img.height))

    # ----------------------------- the document: paragraphs, table, margins
    doc_file = chk.path("orders.docx")
    if exported("orders", doc_file, "--title", "--header", "First header", "--header", "Second header",
                "--footer", "The footer", *sample.ISO, "--set", "PageSetup.UseDefault=true",
                "--set", "PageSetup.UseDefault=false", "--set", "PageSetup.Measure=emInch",
                "--set", "PageSetup.LeftMargin=1", "--set", "PageSetup.RightMargin=1",
                "--set", "PageSetup.TopMargin=1", "--set", "PageSetup.BottomMargin=1"):
        d = docx.Document(doc_file)
        body = [el.tag.split("}")[1] for el in d.element.body.iterchildren() if not el.tag.endswith("sectPr")]
        texts = [p.text for p in d.paragraphs]
        chk.check(body[:4] == ["p", "p", "tbl", "p"], "document body %r" % body)
        chk.check(texts[:3] == ["First header", "Second header", "The footer"], "paragraphs %r" % texts)
        table = d.tables[0]
        chk.check(len(table.rows) == len(orders) + 2,
                  "table rows %d for %d records (title and the empty last row)" % (len(table.rows), len(orders)))
        chk.check([c.text for c in table.rows[0].cells] == [n for n, _ in orders_cols], "table titles")
        chk.check(all(c.text == "" for c in table.rows[-1].cells), "the last row is not empty")
        for r, row in enumerate(orders, start=1):
            cells = [c.text for c in table.rows[r].cells]
            for k, (name, decl) in enumerate(orders_cols):
                chk.check(same_text(decl, row[k], cells[k]) or sample.same_shown(decl, row[k], cells[k]), "document %s row %d: %r, want %r" % (name, r, cells[k], row[k]))
        s = d.sections[0]
        margins = [m.pt for m in (s.left_margin, s.right_margin, s.top_margin, s.bottom_margin)]
        chk.check(margins == [72, 72, 72, 72], "margins %r" % margins)

    # ---- colours and fonts in the document; widths scaled to the page's text
    cust = chk.path("customers.docx")
    cust_cols = sample.columns(db, "customers")
    if exported("customers", cust, "--title", "--colors-fonts"):
        d = docx.Document(cust)
        table = d.tables[0]
        title = table.rows[0].cells[0].paragraphs[0].runs[0]
        chk.check(title.bold and title.font.name == "MS Sans Serif"
                  and title.font.highlight_color == docx.enum.text.WD_COLOR_INDEX.GRAY_25,
                  "title run: bold %r, font %r, highlight %r" % (title.bold, title.font.name, title.font.highlight_color))
        record = table.rows[1].cells[1].paragraphs[0].runs[0]
        chk.check(not record.bold and record.font.name == "MS Sans Serif", "record run bold %r" % record.bold)
        s = d.sections[0]
        text_width = int((s.page_width - s.left_margin - s.right_margin) / 12700)
        entries = [4 * width_of(decl) for _, decl in cust_cols]
        total = sum(entries)
        want = [e * text_width // total for e in entries] if text_width < total else entries
        got = [c.width / 12700 for c in table.columns]
        chk.check(all(abs(g - w) < 1 for g, w in zip(got, want)) and len(got) == len(want),
                  "column widths %r, want %r" % ([round(g) for g in got], want))

    # ------------- merging into an existing document adds a table at its end
    merged = chk.path("merged.docx")
    if os.path.exists(merged):
        os.remove(merged)
    if exported("events", merged, "--merge", "--footer", "first") and \
            exported("events", merged, "--merge", "--footer", "second"):
        d = docx.Document(merged)
        events = db.execute("SELECT COUNT(*) FROM events").fetchone()[0]
        chk.check([len(t.rows) for t in d.tables] == [events + 1, events + 1],
                  "merged tables %r" % [len(t.rows) for t in d.tables])
        texts = [p.text for p in d.paragraphs if p.text]
        chk.check(texts == ["first", "second"], "merged paragraphs %r" % texts)

    # ------------------------- every file format by its extension or version
    def magic(path):
        with open(path, "rb") as f:
            head = f.read(8)
        if head.startswith(b"\xd0\xcf\x11\xe0"):
            return "ole2"
        if head.startswith(b"{\\rtf"):
            return "rtf"
        if head.startswith(b"PK"):
            with zipfile.ZipFile(path) as z:
                names = z.namelist()
                if "mimetype" in names:
                    return z.read("mimetype").decode()
                return "xlsx" if "xl/workbook.xml" in names else "docx" if "word/document.xml" in names else "zip"
        return repr(head)

    for out, fmt, options, want in [
            ("f.ods", "excel", [], "application/vnd.oasis.opendocument.spreadsheet"),
            ("f5.xls", "excel", ["--set", "ExcelVersion=evExcel5"], "ole2"),
            ("f.doc", "word", [], "ole2"),
            ("f.odt", "word", [], "application/vnd.oasis.opendocument.text"),
            ("f.rtf", "word", [], "rtf")]:
        path = chk.path(out)
        if exported("events", path, "--format", fmt, "--title", *options):
            chk.check(magic(path) == want, "%s is %s, want %s" % (out, magic(path), want))
    f5 = chk.path("f5.xls")
    if os.path.exists(f5):
        chk.check(xlrd.open_workbook(f5).biff_version == 80, "evExcel5 saved as the 97 workbook")

    # ------------- an office of its own: started, ended, nothing left behind
    own = tempfile.mkdtemp(prefix="kvt-conf-own-")
    env = dict(os.environ, TMPDIR=own)

    def left_behind():
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if own.encode() in f.read():
                        found.append(pid)
            except OSError:
                pass
        return found

    r = subprocess.run([sample.EXPORT, "--db", sample.DB, "--table", "events", "-o", chk.path("own.xlsx"),
                        "--format", "excel", "--no-progress"], capture_output=True, text=True, env=env)
    chk.check(r.returncode == 0 and os.path.exists(chk.path("own.xlsx")), "own office: %s" % r.stderr)
    chk.check(left_behind() == [], "own office left processes %r" % left_behind())
    bad = chk.path("no-such-template.xltx")
    r = subprocess.run([sample.EXPORT, "--db", sample.DB, "--table", "events", "-o", chk.path("bad.xlsx"),
                        "--format", "excel", "--no-progress", "--set", "TemplateFile=" + bad], capture_output=True, text=True, env=env)
    chk.check(r.returncode == 1 and ("Cannot open the template " + bad + ": ") in r.stderr,
              "bad template: exit %d: %s" % (r.returncode, r.stderr))
    chk.check(left_behind() == [], "after the bad template: processes %r" % left_behind())
    shutil.rmtree(own, ignore_errors=True)
finally:
    end_office()

sys.exit(chk.finish())
