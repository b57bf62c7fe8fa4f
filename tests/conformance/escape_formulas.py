#!/usr/bin/env python3
"""--escape-formulas read back by LibreOffice with formulas evaluated, as a
spreadsheet opening a downloaded CSV would: without the option the cell
=1+1 becomes the number 2 (the formula ran), with it every text cell that
would start a formula stays text, shown with its leading quote, and numbers
stay numbers."""

import os
import shutil
import sqlite3
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path[0] = os.path.join(here, "lib")
sys.path.insert(1, os.path.join(here, "sheets"))
import fods  # noqa: E402
import sample  # noqa: E402

EXPORT = sample.EXPORT
chk = sample.Checker("escape")
# Nothing of an earlier run may pass for this one's output.
shutil.rmtree(chk.work)
os.makedirs(chk.work)
fail = chk.fail
WORK = chk.work

TEXTS = ["=1+1", "+2+3", "-4+5", "@SUM(1,2)", "plain", "a=1+1"]
db = os.path.join(WORK, "cells.sqlite")
con = sqlite3.connect(db)
con.execute("CREATE TABLE cells (t TEXT, n INTEGER)")
con.executemany("INSERT INTO cells VALUES (?, ?)", [(t, -5) for t in TEXTS])
con.commit()
con.close()

for name, options in (("plain", []), ("escaped", ["--escape-formulas"])):
    r = subprocess.run([EXPORT, "--db", db, "--table", "cells", "--no-progress", "--no-title",
                        "-o", os.path.join(WORK, name + ".csv"), *options],
                       capture_output=True, text=True)
    if r.returncode != 0:
        fail("export %s: %s" % (name, r.stderr))

# CSV import options: comma, double quote, UTF-8, from line 1, standard
# columns, default language, quoted fields not forced to text, special
# numbers detected, (three export-only tokens), formulas evaluated.
profile = "file://" + os.path.join(WORK, "lo-profile")
r = subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                    "--infilter=CSV:44,34,76,1,,0,false,true,false,false,false,-1,true",
                    "--convert-to", "fods", "--outdir", os.path.join(WORK, "lo"),
                    os.path.join(WORK, "plain.csv"), os.path.join(WORK, "escaped.csv")],
                   capture_output=True, text=True, timeout=400)
cells = {}
for name in ("plain", "escaped"):
    out = os.path.join(WORK, "lo", name + ".fods")
    if not os.path.exists(out):
        fail("LibreOffice did not read %s.csv: %s" % (name, r.stderr[-500:]))
        continue
    cells[name] = fods.read(out)["cells"]

if "plain" in cells:
    # What the option guards against: the cell ran as a formula.
    chk.check(cells["plain"].get((0, 0)) == ("float", 2.0),
              "without --escape-formulas LibreOffice read %r for =1+1: the case proves nothing"
              % (cells["plain"].get((0, 0)),))
chk.check("escaped" in cells, "no escaped cells to check")
if "escaped" in cells:
    for row, text in enumerate(TEXTS):
        shown = "'" + text if text[0] in "=+-@" else text
        got = cells["escaped"].get((row, 0))
        chk.check(got == ("string", shown),
                  "row %d: %r came back as %r, expected the text %r" % (row, text, got, shown))
        chk.check(cells["escaped"].get((row, 1)) == ("float", -5.0),
                  "row %d: the number -5 came back as %r" % (row, cells["escaped"].get((row, 1))))

sys.exit(chk.finish())
