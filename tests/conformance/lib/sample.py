"""Shared by the conformance scripts of the script and sheet formats: the
sample database's tables, kvt-export runs, and how a stored value shows in an
export made with the ISO settings below."""

import csv
import os
import re
import sqlite3
import subprocess

EXPORT = os.environ["KVT_EXPORT"]
DB = os.environ["KVT_SAMPLE_DB"]

# Dates, times and numbers in forms that do not depend on the locale.
ISO = ["--date-order", "YMD", "--date-separator", "-", "--time-separator", ":",
       "--four-digit-year", "--leading-zeros", "--true", "1", "--false", "0",
       "--currency", "$", "--thousand-separator", ",", "--decimal-separator", "."]

BINARY = ("BLOB", "PICTURE")


class Checker:
    def __init__(self, name):
        self.name = name
        self.failures = []
        self.checked = 0
        root = os.environ.get("KVT_WORK_DIR", "/tmp/kvt-conformance")
        self.work = os.path.join(root, name)
        os.makedirs(self.work, exist_ok=True)

    def fail(self, msg):
        self.failures.append(msg)
        if len(self.failures) <= 40:
            print("FAIL:", msg)

    def check(self, ok, msg):
        """Counts one check; a failed one is reported. Answers Ok."""
        self.checked += 1
        if not ok:
            self.fail(msg)
        return ok

    def path(self, name):
        return os.path.join(self.work, name)

    def export(self, table, out, *options):
        cmd = [EXPORT, "--db", DB, "--table", table, "-o", out, "--no-progress", *options]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            self.fail("%s: exit %d: %s" % (" ".join(cmd), r.returncode, r.stderr))
            return False
        return True

    def finish(self):
        if self.checked == 0:
            self.fail("nothing was checked")
        print("%s: %d values checked" % (self.name, self.checked))
        print("%d passed, %d failed" % (self.checked - len(self.failures), len(self.failures)))
        return 1 if self.failures else 0


def connect():
    return sqlite3.connect(DB)


def tables(db):
    return [r[0] for r in db.execute(
        "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]


def columns(db, table, binary=False):
    """(name, declared type) of the table's columns; binary ones only when asked."""
    info = db.execute('PRAGMA table_info("%s")' % table.replace('"', '""')).fetchall()
    return [(c[1], c[2].upper()) for c in info if binary or c[2].upper() not in BINARY]


def rows(db, table, cols):
    return db.execute('SELECT %s FROM "%s"' % (
        ",".join('"%s"' % n for n, _ in cols), table)).fetchall()


def number(text):
    return float(text.replace("$", "").replace(",", ""))


def same(decl, value, text, field_mask=True):
    """Whether the exported text shows the stored value (ISO settings)."""
    if value is None:
        return text == ""
    if decl == "BOOLEAN":
        return text == ("1" if value else "0")
    if isinstance(value, int) and not decl.startswith(("REAL", "NUMERIC", "MONEY", "CURRENCY")):
        return int(text) == value
    if isinstance(value, (int, float)):
        return abs(number(text) - float(value)) < 1e-9 * max(1.0, abs(float(value)))
    if decl == "DATE":
        return text == value
    if decl == "TIME":
        return text == value[:8]
    if decl in ("DATETIME", "TIMESTAMP"):
        stored = value.replace("T", " ")[:19]
        return text == stored or (stored.endswith(" 00:00:00") and text == stored[:10])
    return text == value


def _numbers(text):
    return [int(n) for n in re.findall(r"\d+", text)]


def _hms(text):
    """Hours, minutes, seconds of a time text in 24-hour or AM/PM form."""
    n = _numbers(text)
    if len(n) < 2:
        return None
    h, m, s = n[0], n[1], n[2] if len(n) > 2 else 0
    upper = text.upper()
    if "PM" in upper and h < 12:
        h += 12
    if "AM" in upper and h == 12:
        h = 0
    return (h, m, s)


def same_shown(decl, value, text):
    """Like same(), for a reader that shows values in its own forms: dates in
    any order of their parts, times in 24-hour or AM/PM form, Booleans as
    1/0 or TRUE/FALSE, numbers with or without currency and separators."""
    if value is None:
        # A null Boolean is shown as false by the field-mask conversion.
        return text == "" or (decl == "BOOLEAN" and text.upper() in ("0", "FALSE"))
    if decl == "BOOLEAN":
        return text.upper() in (("1", "TRUE") if value else ("0", "FALSE"))
    if decl == "DATE":
        return sorted(_numbers(text)) == sorted(_numbers(value))
    if decl == "TIME":
        return _hms(text) == tuple(_numbers(value)[:3])
    if decl in ("DATETIME", "TIMESTAMP"):
        stored = _numbers(value)
        date_part = text.split(" ")[0] if " " in text else text
        time_part = text[len(date_part):].strip()
        if sorted(_numbers(date_part)) != sorted(stored[:3]):
            return False
        return _hms(time_part or "0:0:0") == tuple(stored[3:6])
    return same(decl, value, text)


def is_text(decl):
    return decl.startswith(("CHAR", "VARCHAR", "TEXT", "MEMO", "CLOB")) or decl == ""


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def libreoffice_to_csv(files, outdir, profile):
    """Converts every file to CSV (UTF-8) in one LibreOffice run; the CSV of
    file X.ext is outdir/X.csv, so the base names must differ."""
    cmd = ["soffice", "-env:UserInstallation=file://" + os.path.abspath(profile), "--headless",
           "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", outdir,
           *files]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=300)


def gnumeric_to_csv(src, dst):
    return subprocess.run(["ssconvert", "-T", "Gnumeric_stf:stf_csv", src, dst],
                          capture_output=True, text=True, timeout=120)


def sheet_roundtrip(name, ext, gnumeric_text, libreoffice_codepage, libreoffice_text=None):
    """Every table exported with titles in format Ext, read back cell for cell
    by gnumeric's ssconvert (from an export in code page 1252) and by
    LibreOffice (from one in LibreOffice_CodePage: neither format names its
    code page, and each reader assumes its own). gnumeric_text(value) is the
    text gnumeric is known to show for an exported text, or None when it
    cannot read such a value back; libreoffice_text the same for LibreOffice."""
    chk = Checker(name)
    db = connect()
    exported = []
    lo_src = chk.path("libreoffice-in")
    os.makedirs(lo_src, exist_ok=True)
    for table in tables(db):
        cols = columns(db, table)
        names = ",".join(n for n, _ in cols)
        out = chk.path("%s.%s" % (table, ext))
        lo_out = os.path.join(lo_src, "%s.%s" % (table, ext))
        if (chk.export(table, out, "--title", "--codepage", "1252", "--field-mask",
                       "--columns", names, *ISO) and
                chk.export(table, lo_out, "--title", "--codepage", str(libreoffice_codepage),
                           "--field-mask", "--columns", names, *ISO)):
            exported.append((table, cols, rows(db, table, cols), out, lo_out))
    lo_dir = chk.path("libreoffice")
    r = libreoffice_to_csv([e[4] for e in exported], lo_dir, chk.path("lo-profile"))
    if r.returncode != 0:
        chk.fail("soffice: exit %d: %s" % (r.returncode, r.stderr))
    for table, cols, stored, out, _ in exported:
        g_out = chk.path(table + "-gnumeric.csv")
        g = gnumeric_to_csv(out, g_out)
        if g.returncode != 0:
            chk.fail("ssconvert %s: exit %d: %s" % (out, g.returncode, g.stderr))
            continue
        lo_csv = os.path.join(lo_dir, table + ".csv")
        if not os.path.exists(lo_csv):
            chk.fail("LibreOffice wrote no %s" % lo_csv)
            continue
        readers = [("gnumeric", read_csv(g_out), gnumeric_text),
                   ("LibreOffice", read_csv(lo_csv), libreoffice_text)]
        for reader, grid, known in readers:
            titles = (grid[0] + [""] * len(cols))[:len(cols)] if grid else []
            chk.check(titles == [n for n, _ in cols], "%s %s: titles %r" % (reader, table, titles))
            chk.check(len(grid) - 1 == len(stored),
                      "%s %s: %d rows read back, %d stored" % (reader, table, len(grid) - 1,
                                                               len(stored)))
            for i, (values, back) in enumerate(zip(stored, grid[1:])):
                back = (back + [""] * len(cols))[:len(cols)]
                for (col, decl), value, text in zip(cols, values, back):
                    if isinstance(value, str) and is_text(decl):
                        # Line breaks come back as the reader's own LF.
                        expected = value.replace("\r\n", "\n")
                        if known is not None:
                            expected = known(expected)
                            if expected is None:
                                continue
                        ok = text == expected
                    else:
                        try:
                            ok = same_shown(decl, value, text)
                        except (ValueError, TypeError):
                            ok = False
                    chk.check(ok, "%s %s row %d %s: stored %r, read back %r" % (
                        reader, table, i, col, value, text))
    return chk.finish()


def as_latin1(value):
    """The text a reader that takes code-page 1252 bytes for ISO 8859-1 shows."""
    return value.encode("cp1252").decode("latin-1")
