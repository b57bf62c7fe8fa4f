#!/usr/bin/env python3
"""Specification files through kvt-export: settings saved by --save-spec
drive a later --spec run to the same output bytes, in every format the tool
lists; a file the tool cannot use is an error, not a silent default."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import sample  # noqa: E402

chk = sample.Checker("specfile")
# Where kvt-export and the sample are, and this script's own folder of files.
EXPORT, DB, WORK, fail = sample.EXPORT, sample.DB, chk.work, chk.fail


def run(*args):
    return subprocess.run([EXPORT, "--db", DB, "--no-progress", *args],
                          capture_output=True, text=True)


def content(path):
    """The bytes of an output; of a Paradox table, what a reader shows, since
    its header holds the memory addresses its writer had. Gnumeric's Paradox
    import fails now and then on any table ("Could not read header"): it is
    asked again."""
    if path.endswith(".paradox"):
        for _ in range(10):
            r = subprocess.run(["ssconvert", "-I", "Gnumeric_paradox:paradox",
                                "-T", "Gnumeric_stf:stf_csv", path, "fd://1"],
                               capture_output=True)
            if r.returncode == 0:
                break
        return r.returncode, r.stdout
    return open(path, "rb").read()


formats = subprocess.run([EXPORT, "--list-formats"], capture_output=True, text=True,
                         check=True).stdout.split()

# Settings the file holds: titles, header and footer, columns, text and date
# settings, options.
SETTINGS = ["--title", "--header", "Orders", "--header", "of the year", "--footer", "End",
            "--columns", "OrderNo,SaleDate,AmountPaid,Paid,Comment",
            "--separator", ";", "--qualifier", "'", "--record-separator", "lf",
            "--date-order", "DMY", "--date-separator", "-", "--four-digit-year",
            "--leading-zeros", "--decimal-separator", ",", "--thousand-separator", ".",
            "--field-mask", "--blank-if-zero"]
# And those of one format alone, which the file keeps in a section of their own.
OWN_SETTINGS = {"xlsx": ["--set", "SheetName=Orders", "--set", "FreezeTitles=True",
                         "--set", "AutoFilter=True", "--set", "RowsPerSheet=20"]}

for fmt in formats:
    # The office's workbooks and documents carry the time they were saved,
    # and every run starts an office: office.py checks what they hold.
    if fmt in ("clipboard", "excel", "word"):
        continue
    spec = os.path.join(WORK, fmt + ".kvt")
    # The same file name in two folders: a Paradox table holds its own name.
    os.makedirs(os.path.join(WORK, "first"), exist_ok=True)
    os.makedirs(os.path.join(WORK, "second"), exist_ok=True)
    first = os.path.join(WORK, "first", "orders." + fmt)
    second = os.path.join(WORK, "second", "orders." + fmt)
    # Formats that carry the clock (a file date) may tick between two runs:
    # a real difference survives a second try.
    for attempt in range(2):
        a = run("--table", "orders", "-o", first, "--format", fmt, *SETTINGS,
                *OWN_SETTINGS.get(fmt, []), "--save-spec", spec)
        b = run("--table", "orders", "-o", second, "--format", fmt, "--spec", spec)
        if a.returncode or b.returncode:
            break
        same = content(first) == content(second)
        if same:
            break
    chk.checked += 1
    if a.returncode or b.returncode:
        fail(f"{fmt}: exit {a.returncode}/{b.returncode}: {a.stderr}{b.stderr}")
    elif not same:
        fail(f"{fmt}: --spec run differs from the --save-spec run")
    elif "does not hold" in a.stderr:
        fail(f"{fmt}: settings reported as not held: {a.stderr}")

# Settings the file cannot hold are named.
spec = os.path.join(WORK, "lost.kvt")
a = run("--table", "orders", "-o", os.path.join(WORK, "lost.csv"), "--rows-per-file", "50",
        "--save-spec", spec)
chk.checked += 1
if a.returncode or "does not hold RowsPerFile" not in a.stderr:
    fail(f"rows per file not reported as lost: {a.returncode} {a.stderr}")

# The specification names the format when the output's extension does not.
text_spec = os.path.join(WORK, "csv.kvt")
a = run("--table", "orders", "-o", os.path.join(WORK, "named.dat"), "--spec", text_spec)
chk.checked += 1
if a.returncode or open(os.path.join(WORK, "named.dat"), "rb").read() != \
        open(os.path.join(WORK, "first", "orders.csv"), "rb").read():
    fail(f"format from the specification: {a.returncode} {a.stderr}")

# Bad files: a missing one, a character setting that is not hex (named with
# its key and line), an empty one and one that is no text at all.
bad = os.path.join(WORK, "bad.kvt")
with open(bad, "wb") as f:
    f.write(b"[Text]\r\nFieldDelimiter=3G\r\n")
empty = os.path.join(WORK, "empty.kvt")
open(empty, "wb").close()
binary = os.path.join(WORK, "binary.kvt")
with open(binary, "wb") as f:
    f.write(bytes(range(256)) * 4)
for spec_file, expected in ((os.path.join(WORK, "missing.kvt"), "cannot find"),
                            (bad, "Line 2, FieldDelimiter: '$3G' is not a valid integer value"),
                            (empty, "holds no section and no setting"),
                            (binary, "holds no section and no setting")):
    a = run("--table", "orders", "-o", os.path.join(WORK, "bad.csv"), "--spec", spec_file)
    chk.checked += 1
    if a.returncode != 2 or expected not in a.stderr:
        fail(f"{spec_file}: exit {a.returncode}, {a.stderr!r}")

sys.exit(chk.finish())
