#!/usr/bin/env python3
"""Greek, Cyrillic, CJK and accented Latin text exported on a UTF-8 system
(LANG=C.UTF-8, no --codepage) to every file format and read back by each
format's readers: every value comes back intact where the format can hold it;
where it can hold only one single-byte code page, the characters that page
lacks come back as "?" and kvt-export says how many, in which code page, with
exit status 0. Also: the SQL script loaded by sqlite3 gives back the same
UTF-8 text."""

import csv
import html
import html.parser
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ET

# The readers' Python modules (xlrd, dbf, ldap) are Debian packages of the
# system interpreter.
if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
    os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)])

HERE = os.path.dirname(os.path.abspath(__file__))
# This folder holds csv.py, which must not stand in for the standard module.
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != HERE]
sys.path.append("/usr/lib/python3/dist-packages")
import dbf  # noqa: E402
import ldif  # noqa: E402
import xlrd  # noqa: E402

EXPORT = os.environ["KVT_EXPORT"]
WORK = os.path.join(os.environ.get("KVT_WORK_DIR", "/tmp/kvt-conformance"), "unicode")
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

# A UTF-8 system: the locale names UTF-8 and nothing else names a code page.
ENV = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
ENV["LANG"] = "C.UTF-8"

WORDS = [
    "Καλημέρα κόσμε",            # Greek
    "Привет, мир",               # Cyrillic
    "中文字符 日本語",             # CJK
    "Grüße, café, Øresund, Núñez",  # accented Latin
    "naïve – “quoted” €5",       # Windows-1252 only: dash, quotes, euro
    "plain ASCII",
]
TITLES = ["ID", "WORD"]

failures = []
checked = 0


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def check(ok, msg):
    global checked
    checked += 1
    if not ok:
        fail(msg)


def in_page(text, encoding):
    """Text as a single-byte code page holds it: what it lacks is "?"."""
    return text.encode(encoding, errors="replace").decode(encoding)


def lacking(encoding):
    """Characters of the exported texts (titles and words) the page lacks."""
    return sum(1 for t in TITLES + WORDS for ch in t if ch.encode(encoding, errors="replace") == b"?"
               and ch != "?")


db_path = os.path.join(WORK, "words.sqlite")
db = sqlite3.connect(db_path)
db.execute("CREATE TABLE words (ID INTEGER, WORD VARCHAR(60))")
db.executemany("INSERT INTO words VALUES (?, ?)", list(enumerate(WORDS, 1)))
db.commit()

# Format: (extension, the code page of a single-page format (Python codec
# name, the code page number kvt-export names) or None for a lossless one).
FORMATS = {
    "text": ("txt", None), "csv": ("csv", None), "html": ("htm", None), "xml": ("xml", None),
    "sql": ("sql", None), "rtf": ("rtf", None), "ldif": ("ldif", None), "spss": ("sav", None),
    "sylk": ("slk", None), "xls": ("xls", ("cp1252", 1252)), "wks": ("wk1", ("cp850", 850)),
    "quattro": ("wq1", ("cp437", 437)), "dbase": ("dbf", ("cp1252", 1252)),
    "dif": ("dif", ("latin-1", 28591)), "pdf": ("pdf", ("cp1252", 1252)),
}
WARNING = re.compile(r"^kvt-export: warning: Characters written as '\?' \(code page (\d+) of the "
                     r"(\w+) output cannot hold them\): (\d+)\. The first: column WORD, record \d+\.$")

files = {}
for fmt, (ext, page) in FORMATS.items():
    out = os.path.join(WORK, fmt + "." + ext)  # base names differ: LibreOffice's CSVs do
    # LDIF writes a title row as attribute lines outside any entry: none here.
    extra = {"sql": ["--set", "AddCreateTable=True"], "ldif": []}.get(fmt, ["--title"])
    r = subprocess.run([EXPORT, "--db", db_path, "--table", "words", "-o", out, "--format", fmt,
                        "--no-progress", *extra],
                       capture_output=True, text=True, env=ENV)
    check(r.returncode == 0, "%s: exit %d: %s" % (fmt, r.returncode, r.stderr))
    warnings = [line for line in r.stderr.splitlines() if "warning" in line]
    if page is None:
        check(not warnings, "%s: a lossless format warns: %r" % (fmt, warnings))
    else:
        m = WARNING.match(warnings[0]) if len(warnings) == 1 else None
        want = (lacking(page[0]), page[1], fmt)
        check(m is not None and (int(m.group(3)), int(m.group(1)), m.group(2).lower()) == want,
              "%s: warnings %r, expected one for %r" % (fmt, warnings, want))
    files[fmt] = out


def compare(reader, fmt, got, encoding=None, only_ascii=False):
    """Got: the texts of the WORD column, in order, with or without the title."""
    if got and got[0].upper() == "WORD":  # the title (pspp shows it in lower case)
        got = got[1:]
    want = [in_page(w, encoding) if encoding else w for w in WORDS]
    if only_ascii:
        pairs = [(g, w) for g, w in zip(got, want) if w.isascii()]
        check(len(got) == len(want) and pairs, "%s %s: %r" % (reader, fmt, got))
    else:
        pairs = list(zip(got, want))
        check(len(got) == len(want), "%s %s: %d words, %d exported: %r" % (
            reader, fmt, len(got), len(want), got))
    for g, w in pairs:
        check(g == w, "%s %s: read %r, expected %r" % (reader, fmt, g, w))


# --------------------------------------------------------------- text kinds

with open(files["csv"], newline="", encoding="utf-8") as f:
    compare("csv module", "csv", [row[1] for row in csv.reader(f)])
with open(files["text"], encoding="utf-8", newline="") as f:
    compare("text", "text", [line.split("\t")[1] for line in f.read().split("\r\n") if line])


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.rows[-1].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


page_html = open(files["html"], "rb").read()
check(b"charset=UTF-8" in page_html, "html: no UTF-8 charset in %r" % page_html[:300])
p = Cells()
p.feed(page_html.decode("utf-8"))
compare("html.parser", "html", [row[1] for row in p.rows if len(row) > 1])

r = subprocess.run(["xmllint", "--noout", files["xml"]], capture_output=True)
check(r.returncode == 0 and not r.stderr, "xmllint: %r" % r.stderr)
root = ET.parse(files["xml"]).getroot()
texts = set(t.strip().strip('"') for t in root.itertext()) | set(
    v for e in root.iter() for v in e.attrib.values())
for w in WORDS:
    check(w in texts, "xml: %r not among the document's texts" % w)

with open(files["ldif"], "rb") as f:
    parser = ldif.LDIFRecordList(f)
    parser.parse()
values = [v.decode("utf-8") for _, entry in parser.all_records for vs in entry.values() for v in vs]
for w in WORDS:
    check(w in values, "ldif: %r not among the values" % w)

# The SQL script loaded by sqlite3 gives back the same UTF-8 text.
target = os.path.join(WORK, "loaded.sqlite")
with open(files["sql"], "rb") as f:
    r = subprocess.run(["sqlite3", "-bail", target], stdin=f, capture_output=True)
check(r.returncode == 0 and not r.stderr, "sqlite3: %r" % r.stderr)
if r.returncode == 0:
    back = sqlite3.connect(target).execute("SELECT WORD FROM words").fetchall()
    compare("sqlite3", "sql", [b[0] for b in back])

r = subprocess.run(["unrtf", "--html", files["rtf"]], capture_output=True, cwd=WORK)
p = Cells()
p.feed(r.stdout.decode("utf-8", errors="replace"))
compare("unrtf", "rtf", [row[1] for row in p.rows if len(row) > 1])

for tool, args in (("pspp-convert", [files["spss"], os.path.join(WORK, "pspp.csv")]),
                   ("readstat", [files["spss"], os.path.join(WORK, "readstat.csv")])):
    r = subprocess.run([tool, *args], capture_output=True)
    if r.returncode != 0 or not os.path.exists(args[1]):
        fail("%s: exit %d: %r" % (tool, r.returncode, r.stderr))
        continue
    with open(args[1], newline="", encoding="utf-8") as f:
        compare(tool, "spss", [row[1].rstrip() for row in csv.reader(f)])

# ------------------------------------------------- single code-page formats

book = xlrd.open_workbook(files["xls"])  # the file names its code page
sheet = book.sheet_by_index(0)
check(book.encoding == "cp1252", "xlrd: encoding %r" % book.encoding)
compare("xlrd", "xls", [sheet.cell_value(r, 1) for r in range(sheet.nrows)], "cp1252")

table = dbf.Table(files["dbase"])
table.open()
check(table.codepage.name == "cp1252", "dbf: code page %r" % (table.codepage,))
compare("python-dbf", "dbase", [rec[1].rstrip() for rec in table], "cp1252")
table.close()

r = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", files["pdf"], "-"],
                   capture_output=True)
shown = r.stdout.decode("utf-8")
for w in WORDS:
    check(in_page(w, "cp1252") in shown, "pdftotext: %r not in %r" % (in_page(w, "cp1252"), shown))

# gnumeric: WK1 in 850, DIF in ISO 8859-1, SYLK in ISO 8859-1 (so only ASCII
# comes back from a UTF-8 file).
for fmt, encoding, only_ascii in (("wks", "cp850", False), ("dif", "latin-1", False),
                                  ("sylk", None, True)):
    out = os.path.join(WORK, fmt + "-gnumeric.csv")
    r = subprocess.run(["ssconvert", "-T", "Gnumeric_stf:stf_csv", files[fmt], out],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("ssconvert %s: %s" % (fmt, r.stderr))
        continue
    with open(out, newline="", encoding="utf-8") as f:
        compare("gnumeric", fmt, [row[1] for row in csv.reader(f) if len(row) > 1],
                encoding, only_ascii)

# LibreOffice, in one run over every sheet format, on the UTF-8 system: XLS
# by its CODEPAGE record, WK1 in 850, WQ1 in 437, DIF as Windows-1252 (which
# agrees with the ISO 8859-1 written), SYLK in the system's UTF-8.
sheets = {"xls": "cp1252", "wks": "cp850", "quattro": "cp437", "dif": "latin-1", "sylk": None}
lo_dir = os.path.join(WORK, "lo")
r = subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(WORK, "lo-profile"),
                    "--headless", "--norestore", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", lo_dir,
                    *[files[f] for f in sheets]],
                   capture_output=True, text=True, timeout=400, env=ENV)
for fmt, encoding in sheets.items():
    out = os.path.join(lo_dir, fmt + ".csv")
    if not os.path.exists(out):
        fail("LibreOffice wrote no CSV for %s: %s" % (fmt, r.stderr[-400:]))
        continue
    with open(out, newline="", encoding="utf-8") as f:
        compare("LibreOffice", fmt, [row[1] for row in csv.reader(f) if len(row) > 1], encoding)

if checked == 0:
    fail("nothing was checked")
print("unicode: %d checks" % checked)
print("%d passed, %d failed" % (checked - len(failures), len(failures)))
sys.exit(1 if failures else 0)
