#!/usr/bin/env python3
"""Every table of the sample database, and a query of awkward values and
names, exported as XML by kvt-export in all five dialects with the field
description on, and read back by two parsers no one here wrote: xmllint
(libxml2) and Python's ElementTree. Text fields must come back as SQLite
holds them, blob, memo and picture fields as their bytes through Base64."""

import base64
import html.parser
import os
import sqlite3
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import sample  # noqa: E402

chk = sample.Checker("xml")
# Where kvt-export and the sample are, and this script's own folder of files.
EXPORT, DB, WORK, fail = sample.EXPORT, sample.DB, chk.work, chk.fail
FORMATS = ["xmlIE", "xmlIECompact", "xmlClientDataset", "xmlElement", "xmlMSSQL"]
HEADER = 'Report <1> & "all" | caf\u00e9 \u00a9'
ODD = ("SELECT 'a<b & \"c\" | d' AS \"Odd Name\", 'caf\u00e9 \u00a9 \u00b0 \u00b1 \u00b6 \u2122' AS \"1st\", "
       "'it''s > it' AS \"a:b\", 'x' || char(1) || 'y' AS \"ctl\", 'two' || char(13, 10) || 'lines' AS \"t\"")
ODD_VALUES = {"Odd_Name": 'a<b & "c" | d', "_1st": "caf\u00e9 \u00a9 \u00b0 \u00b1 \u00b6 \u2122",
              "a_b": "it's > it", "ctl": "x?y", "t": "two\r\nlines"}


def export(source, out, fmt, extra=()):
    # Texts on the command line reach the writer as they are: in the code page.
    args = [a.encode("cp1252") for a in [*source, "-o", out, "--title", "--header", HEADER,
                                         "--set", "Format=" + fmt, *extra]]
    r = subprocess.run([EXPORT, "--db", DB, "--codepage", "1252", "--no-progress", *args],
                       capture_output=True)
    if r.returncode != 0:
        fail(f"kvt-export {out}: {r.stderr.decode(errors='replace')}")
    return r.returncode == 0


def parse(path):
    """Both parsers; returns the ElementTree root or None."""
    r = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    if r.returncode != 0:
        fail(f"xmllint {path}: {r.stderr.decode(errors='replace')[:500]}")
        return None
    try:
        return ET.parse(path).getroot()
    except ET.ParseError as e:
        fail(f"ElementTree {path}: {e}")
        return None


def rows_of(root, fmt):
    """The records as dicts of name to value text, header lines included."""
    if fmt in ("xmlIE", "xmlIECompact"):
        return [dict(rec.find("ROW").attrib) for rec in root.findall("RECORD")]
    if fmt == "xmlClientDataset":
        return [dict(row.attrib) for row in root.find("ROWDATA").findall("ROW")]
    rows = []
    for rec in root.findall("RECORD"):
        row = {}
        for child in rec:
            t = child.text or ""
            if not (t.startswith('"') and t.endswith('"') and len(t) >= 2):
                fail(f"{fmt}: element value {t!r} not quoted")
            row[child.tag] = t[1:-1]
        rows.append(row)
    return rows


def raw_rows(root, fmt):
    """The value texts of every record as the document holds them, in order."""
    if fmt in ("xmlIE", "xmlIECompact"):
        return [list(rec.find("ROW").attrib.values()) for rec in root.findall("RECORD")]
    if fmt == "xmlClientDataset":
        return [list(row.attrib.values()) for row in root.find("ROWDATA").findall("ROW")]
    return [[child.text or "" for child in rec] for rec in root.findall("RECORD")]


class Table(html.parser.HTMLParser):
    """The rows of the HTML tables in a page: (tag of the cells, texts)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tables = [], None, 0

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables += 1
        elif tag == "tr":
            self.rows.append(("", []))
        elif tag in ("td", "th") and self.rows:
            self.rows[-1] = (tag, self.rows[-1][1])
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1][1].append(self.cell.strip())
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def check_style_sheet(xml_path, root, fmt):
    """xsltproc applies the style sheet the document names: the result is an
    HTML table of the field names and every record's values."""
    r = subprocess.run(["xsltproc", xml_path[:-4] + ".xsl", xml_path], capture_output=True)
    if r.returncode != 0:
        fail(f"xsltproc {xml_path}: {r.stderr.decode(errors='replace')[:500]}")
        return
    page = Table()
    page.feed(r.stdout.decode("utf-8"))
    names = [f.get("attrname") for f in root.iter("FIELD")]
    want = [("th", names)] + [("td", [v.strip() for v in row]) for row in raw_rows(root, fmt)]
    if page.tables != 1 or page.rows != want:
        fail(f"{xml_path}: the style sheet shows {page.tables} tables, rows "
             f"{page.rows[:3]!r}, want {want[:3]!r}")


def unblob(text, fmt):
    if fmt != "xmlClientDataset":
        if not (text.startswith("[CDATA[") and text.endswith("]]")):
            fail(f"{fmt}: blob value {text[:30]!r} not marked")
            return b""
        text = text[7:-2]
    return base64.b64decode(text, validate=True)


def check_header(rows, fmt, where):
    if not rows or rows[0] != {"LINE0": HEADER}:
        fail(f"{where}: header row {rows[:1]!r}")


con = sqlite3.connect(DB)
tables = [r[0] for r in con.execute(
    "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")]
for table in tables:
    info = con.execute(f'PRAGMA table_info("{table}")').fetchall()
    kinds = {}
    for c in info:
        t = c[2].upper()
        if t.startswith(("VARCHAR", "CHAR", "NVARCHAR")) and "(" in t:
            kinds[c[1]] = "text"
        elif t in ("PICTURE", "BLOB", "IMAGE", "GRAPHIC"):
            kinds[c[1]] = "bytes"
        elif t in ("TEXT", "MEMO", "CLOB") or t.startswith(("VARCHAR", "CHAR")):
            kinds[c[1]] = "memo"
    db_rows = con.execute(f'SELECT * FROM "{table}" ORDER BY rowid').fetchall()
    names = [c[1] for c in info]
    for fmt in FORMATS:
        out = os.path.join(WORK, f"{table}-{fmt}.xml")
        extra = ["--set", "GenerateXSL=True"] if fmt != "xmlMSSQL" else []
        if not export(["--table", table], out, fmt, extra):
            continue
        root = parse(out)
        if root is None:
            continue
        if extra and parse(out[:-4] + ".xsl") is None:
            continue
        if extra:
            check_style_sheet(out, root, fmt)
        rows = rows_of(root, fmt)
        check_header(rows, fmt, out)
        data = rows[1:]
        if len(data) != len(db_rows):
            fail(f"{out}: {len(data)} records, the table has {len(db_rows)}")
            continue
        for i, (got, want) in enumerate(zip(data, db_rows)):
            for name, value in zip(names, want):
                kind = kinds.get(name)
                if kind is None:
                    continue
                if value is None or value == "" or value == b"":
                    if name in got:
                        fail(f"{out} row {i + 1} {name}: empty value written as {got[name]!r}")
                    continue
                if name not in got:
                    fail(f"{out} row {i + 1}: {name} missing")
                    continue
                if kind == "text":
                    ok = got[name] == value
                elif kind == "memo":
                    ok = unblob(got[name], fmt) == value.encode("cp1252", errors="replace")
                else:
                    ok = unblob(got[name], fmt) == bytes(value)
                if not ok:
                    fail(f"{out} row {i + 1} {name}: {got[name][:60]!r} for {value!r:.60}")
                chk.checked += 1

# Awkward values and names, through a query.
for fmt in FORMATS:
    out = os.path.join(WORK, f"query-{fmt}.xml")
    if not export(["--query", ODD], out, fmt, ["--set", "QuoteTerm=#39"]
                  if fmt == "xmlIECompact" else []):
        continue
    root = parse(out)
    if root is None:
        continue
    rows = rows_of(root, fmt)
    check_header(rows, fmt, out)
    if len(rows) != 2 or rows[1] != ODD_VALUES:
        fail(f"{out}: {rows[1:]!r}")
    chk.checked += 1

sys.exit(chk.finish())
