#!/usr/bin/env python3
"""Every table of the sample database exported as an SPSS system file by
kvt-export and read back by GNU PSPP (a syntax file with DISPLAY DICTIONARY
and LIST, which must run without a warning, and pspp-convert to CSV) and by
ReadStat: every variable and case must come back, numbers, strings and dates,
as SQLite holds them. A file written with header and footer lines, titles and
another layout must hold the same cases, and a UTF-8 export must name its
code page so that the readers show the same letters."""

import os
import sys

# This folder holds csv.py, which must not stand in for the standard module.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path = [p for p in sys.path if os.path.abspath(p or ".") != HERE]

import csv  # noqa: E402
import datetime  # noqa: E402
import re  # noqa: E402
import sqlite3  # noqa: E402
import subprocess  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "lib"))
import sample  # noqa: E402

chk = sample.Checker("spss")
# Where kvt-export and the sample are, and this script's own folder of files.
EXPORT, DB, WORK, fail = sample.EXPORT, sample.DB, chk.work, chk.fail


def run(cmd):
    r = subprocess.run(cmd, capture_output=True)
    out = r.stdout.decode("utf-8", "replace")
    err = r.stderr.decode("utf-8", "replace")
    if r.returncode != 0:
        fail("%s: exit %d: %s %s" % (" ".join(cmd), r.returncode, err, out[-500:]))
        return None
    return out, err


def export(table, out, *options):
    return run([EXPORT, "--db", DB, "--table", table, "-o", out, "--no-progress", *options])


EPOCH = datetime.datetime(1582, 10, 14)


def seconds(value, kind):
    """SPSS seconds of a stored ISO date, time or date-time text."""
    v = value.replace("T", " ")
    if kind == "time":
        h, m, s = v[:8].split(":")
        return int(h) * 3600 + int(m) * 60 + int(s)
    if kind == "date":
        return (datetime.datetime.strptime(v[:10], "%Y-%m-%d") - EPOCH).total_seconds()
    fmt = "%Y-%m-%d %H:%M:%S" if len(v) > 10 else "%Y-%m-%d"
    return (datetime.datetime.strptime(v[:19], fmt) - EPOCH).total_seconds()


def expected(decl, value):
    """(kind, value) a reader should give; kind None: not compared (binary)."""
    d = decl.upper()
    if d in ("BLOB", "PICTURE"):
        # Binary data are shown as a grid shows them.
        word = "(GRAPHIC)" if d == "PICTURE" else "(BLOB)"
        return "string", "" if value is None else (word if len(value) else word.lower())
    if d.startswith(("INTEGER", "SMALLINT", "REAL", "NUMERIC", "MONEY", "CURRENCY")):
        return "number", None if value is None else float(value)
    if d in ("DATE", "TIME", "DATETIME"):
        kind = d.lower()
        return kind, None if value is None else seconds(value, kind)
    if d == "BOOLEAN":
        # 1 and 0, labelled with the Boolean words.
        return "number", None if value is None else float(bool(value))
    return "string", "" if value is None else str(value)


PSPP_DATE = re.compile(r"^(\d\d)/(\d\d)/(\d{4})(?: (\d\d):(\d\d):(\d\d)(\.\d+)?)?$")


def pspp_seconds(text, kind):
    """pspp-convert shows dates as mm/dd/yyyy and times as hh:mm:ss."""
    if kind == "time":
        h, m, s = text.split(":")
        return int(h) * 3600 + int(m) * 60 + float(s)
    g = PSPP_DATE.match(text).groups()
    day = datetime.datetime(int(g[2]), int(g[0]), int(g[1]))
    secs = (day - EPOCH).total_seconds()
    if g[3]:
        secs += int(g[3]) * 3600 + int(g[4]) * 60 + int(g[5])
    return secs


def compare(where, kind, want, text, reader):
    chk.checked += 1
    try:
        if kind == "string":
            if reader == "pspp":
                want = want.replace("\r\n", "\n")  # pspp-convert writes line ends as LF
            ok = text.rstrip(" ") == want.rstrip(" ")
        elif want is None:
            ok = text.strip() in ("", ".")  # system-missing
        elif kind == "number":
            ok = abs(float(text) - want) <= 1e-9 * max(1.0, abs(want))
        else:
            # Times of day come from the text of the field, in whole seconds.
            got = float(text) if reader == "readstat" else pspp_seconds(text, kind)
            ok = abs(got - want) < 1.0
    except (ValueError, AttributeError):
        ok = False
    if not ok:
        fail("%s (%s): stored %r, read back %r" % (where, reader, want, text))


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def pspp_checks(sav, names_wanted):
    """DISPLAY DICTIONARY and LIST without a warning; returns pspp-convert's rows."""
    sps = sav[:-4] + ".sps"
    with open(sps, "w") as f:
        f.write("GET FILE='%s'.\nDISPLAY DICTIONARY.\nLIST.\n" % sav)
    r = run(["pspp", "-O", "format=txt", "-o", sav[:-4] + ".txt", sps])
    if r is None:
        return None
    with open(sav[:-4] + ".txt", encoding="utf-8", errors="replace") as f:
        listing = f.read()
    for text in (r[0], r[1], listing):
        if re.search(r"warning|error", text, re.IGNORECASE) or r[1].strip():
            fail("%s: PSPP says: %s" % (sav, (r[1] or text)[:800]))
            break
    # The long names and labels as the dictionary shows them: a row of the
    # variables table per name, its label wrapped onto further rows.
    shown, last, label_at = {}, None, None
    for line in listing.split("Value Labels")[0].splitlines():
        cells = [c.strip() for c in line.split("|")]
        if len(cells) > 2 and cells[1] == "Name":
            label_at = cells.index("Label") if "Label" in cells else None
            continue
        if len(cells) < 5 or (cells[1] and not cells[2].isdigit()):
            continue
        label = cells[label_at] if label_at else ""
        if cells[1]:
            last = cells[1]
            shown[last] = label
        elif last:
            shown[last] = (shown[last] + " " + label).strip()
    for name, label in names_wanted:
        if shown.get(name) != label:
            fail("%s: variable %s (%r) shown as %r" % (sav, name, label, shown.get(name)))
    out = sav[:-4] + "-pspp.csv"
    r = run(["pspp-convert", sav, out])
    if r is None:
        return None
    if r[1].strip():
        fail("%s: pspp-convert says: %s" % (sav, r[1][:800]))
    return read_csv(out)


def readstat_rows(sav):
    out = sav[:-4] + "-readstat.csv"
    if os.path.exists(out):
        os.remove(out)
    if run(["readstat", sav, out]) is None:
        return None
    if not os.path.exists(out):  # readstat reports some failures with exit status 0
        fail("%s: readstat wrote no CSV" % sav)
        return None
    return read_csv(out)


def check_table(table, sav, info, stored, label):
    decls = [c[2] for c in info]
    want_rows = [[expected(d, v) for d, v in zip(decls, row)] for row in stored]
    formats = {"DATE": "DATE11", "TIME": "TIME8", "DATETIME": "DATETIME20"}
    pspp = pspp_checks(sav, [(c[1], "") for c in info])
    if pspp is not None:
        # Print formats PSPP accepts for dates and times.
        with open(sav[:-4] + ".txt", encoding="utf-8", errors="replace") as f:
            listing = f.read()
        for d in decls:
            if d.upper() in formats and formats[d.upper()] not in listing:
                fail("%s: no %s format in the dictionary" % (sav, formats[d.upper()]))
    for reader, rows in (("pspp", pspp), ("readstat", readstat_rows(sav))):
        if rows is None:
            continue
        header, body = rows[0], rows[1:]
        if len(header) != len(info):
            fail("%s (%s): %d variables, %d columns" % (sav, reader, len(header), len(info)))
            continue
        if len(body) != len(stored):
            fail("%s (%s): %d cases, %d stored" % (sav, reader, len(body), len(stored)))
        for i, (want_row, got_row) in enumerate(zip(want_rows, body)):
            for c, (kind, want), text in zip(info, want_row, got_row):
                if kind is not None:
                    compare("%s %s case %d %s" % (label, table, i, c[1]), kind, want, text, reader)


db = sqlite3.connect(DB)
tables = [r[0] for r in db.execute(
    "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]

for table in tables:
    q = table.replace('"', '""')
    info = db.execute('PRAGMA table_info("%s")' % q).fetchall()
    stored = db.execute('SELECT * FROM "%s"' % q).fetchall()
    sav = os.path.join(WORK, table + ".sav")
    if export(table, sav, "--codepage", "1252") is None:
        continue
    with open(sav, "rb") as f:
        head = f.read(176)
    if int.from_bytes(head[80:84], "little") != len(stored):
        fail("%s: the header counts %d cases" % (sav, int.from_bytes(head[80:84], "little")))
    check_table(table, sav, info, stored, "cp1252")

# Settings a system file cannot carry leave the cases as they are.
info = db.execute("PRAGMA table_info(orders)").fetchall()
stored = db.execute("SELECT * FROM orders").fetchall()
sav = os.path.join(WORK, "orders-decorated.sav")
if export("orders", sav, "--codepage", "1252", "--title", "--blank-row", "--header", "Orders",
          "--footer", "End of list", "--layout", "tabular") is not None:
    check_table("orders", sav, info, stored, "decorated")

# Titles a name cannot hold become labels; Booleans have value labels.
sav = os.path.join(WORK, "labels.sav")
if run([EXPORT, "--db", DB, "--no-progress", "-o", sav, "--codepage", "1252", "--query",
        'SELECT ItemsTotal AS "Items total", Paid FROM orders ORDER BY OrderNo']) is not None:
    if pspp_checks(sav, [("Items_total", "Items total"), ("Paid", "")]) is not None:
        with open(sav[:-4] + ".txt", encoding="utf-8", errors="replace") as f:
            listing = f.read()
        for value, word in (("1", "True"), ("0", "False")):
            if not re.search(r"^\|(Paid)?\s*%s\s*\|%s\s*\|" % (value, word), listing,
                             re.MULTILINE):
                fail("%s: no value label %s %s for Paid" % (sav, value, word))

# A UTF-8 export names its code page: the letters come back the same.
info = db.execute("PRAGMA table_info(customers)").fetchall()
stored = db.execute("SELECT * FROM customers").fetchall()
sav = os.path.join(WORK, "customers-utf8.sav")
if export("customers", sav, "--codepage", "65001") is not None:
    check_table("customers", sav, info, stored, "utf-8")

sys.exit(chk.finish())
