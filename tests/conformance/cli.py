#!/usr/bin/env python3
"""kvt-export's command line: --name=value and -oFILE read as the spaced
forms, what it refuses and with which message, standard output (-o -) as the
same bytes as a file and without the progress line a terminal would get, the
title default of csv, --list-tables as kvt-tables prints it, --escape-formulas
through a specification file, --version, and the manual page (it renders
without warnings and names every option --help names)."""

import os
import pty
import re
import shutil
import subprocess
import sys

# The shared checker, in place of this folder on the path.
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

EXPORT, DB = sample.EXPORT, sample.DB
MAN = os.path.join(os.environ["KVT_BINARY_DIR"], "apps", "kvt-export", "kvt-export.1")
chk = sample.Checker("cli")
# Nothing of an earlier run may pass for this one's output.
shutil.rmtree(chk.work)
os.makedirs(chk.work)
check, path = chk.check, chk.path


def run(*args, stderr=subprocess.PIPE):
    return subprocess.run([EXPORT, *args], stdout=subprocess.PIPE, stderr=stderr)


def read(name):
    with open(path(name), "rb") as f:
        return f.read()


SOURCE = ["--db", DB, "--table", "orders", "--no-progress"]

# ------------------------------------------------ the same run, other spellings
spaced = run(*SOURCE, "-o", path("spaced.csv"), "--separator", ";", "--date-order", "YMD",
             "--header", "a=b")
joined = run("--db=" + DB, "--table=orders", "--no-progress", "-o" + path("joined.csv"),
             "--separator=;", "--date-order=ymd", "--header=a=b")
check(spaced.returncode == 0 and joined.returncode == 0 and
      read("spaced.csv") == read("joined.csv") and read("spaced.csv").startswith(b"\"a=b\"\r\n"),
      "--name=value and -oFILE: %r %r" % (spaced.stderr, joined.stderr))

# ------------------------------------------------------------ what is refused
REFUSED = [
    (["--title=yes"], "--title takes no value"),
    (["--layout=sideways"], "--layout: columnar, reversed or tabular, not 'sideways'"),
    (["--rows-per-file", "many"], "--rows-per-file: expected a number, got 'many'"),
    (["--separator", "ab"], "--separator: expected one character, 'tab' or 'none', got 'ab'"),
    (["--bogus"], "unknown option '--bogus'"),
    (["stray"], "unexpected argument 'stray'"),
    (["--table"], "--table needs a value"),
    (["--db", "-", "--table", "orders", "-o", path("x.csv")],
     "--db -: a database cannot be read from standard input"),
    (SOURCE + ["-o", "-"], "-o -: name the format with --format"),
    (SOURCE + ["-o", "-", "--format", "xls"], "-o -: xls is not a text format"),
    (SOURCE + ["-o", "-", "--format", "csv", "--rows-per-file", "5"],
     "-o -: standard output is one stream and cannot be split into files (RowsPerFile 5)"),
    (SOURCE + ["-o", "-", "--format", "csv", "--merge"], "-o -: there is no file to append to"),
    (SOURCE + ["-o", path("x.xls"), "--escape-formulas"],
     "--escape-formulas: the XLS format has no such setting"),
    (SOURCE + ["-o", path("x.xls"), "--qualifying", "any"],
     "--qualifying: the XLS format has no such setting"),
    (SOURCE + ["-o", path("x.xls"), "--dialect", "sqlite"], "--dialect: only for the sql format"),
    (SOURCE + ["-o", path("x.xls"), "--base-dn=dc=example"], "--base-dn: only for the ldif format"),
    (SOURCE + ["-o", path("x.xls"), "--dialect", "oracle"],
     "--dialect: standard, sqlite or postgresql, not 'oracle'"),
]
for args, message in REFUSED:
    r = run(*args)
    check(r.returncode == 2 and message in r.stderr.decode() and not r.stdout,
          "%s: exit %d, %r" % (" ".join(args), r.returncode, r.stderr))
check(not os.path.exists(path("x.xls")), "a refused run left a file behind")

# ---------------------------------------------------------- standard output
# Every text format: the bytes of a file export; on standard error nothing
# but the warnings a file export gives too (dif's single code page).
formats = run("--list-formats").stdout.decode().split()
for fmt in ("csv", "text", "html", "xml", "sql", "rtf", "ldif", "sylk", "dif"):
    check(fmt in formats, "%s is not listed" % fmt)
    to_file = run(*SOURCE, "--format", fmt, "-o", path("orders." + fmt), "--title")
    to_stdout = run(*SOURCE, "--format", fmt, "-o", "-", "--title")
    warnings = [line for line in to_file.stderr.splitlines() if b"warning:" in line]
    check(to_file.returncode == 0 and to_stdout.returncode == 0 and
          to_stdout.stdout == read("orders." + fmt) and
          to_stdout.stderr.splitlines() == warnings,
          "-o - as %s: exit %d, %d bytes, %r" % (fmt, to_stdout.returncode,
                                                 len(to_stdout.stdout), to_stdout.stderr))

# On a terminal a file export draws its progress line; -o - draws none.
def stderr_on_terminal(*args):
    master, slave = pty.openpty()
    r = subprocess.run([EXPORT, "--db", DB, "--table", "orders", *args],
                       stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    return r, out


r, terminal = stderr_on_terminal("-o", path("progress.csv"))
check(r.returncode == 0 and len(terminal) > 0,
      "a file export drew no progress line on a terminal: the next check proves nothing")
r, terminal = stderr_on_terminal("-o", "-", "--format", "csv")
check(r.returncode == 0 and terminal == b"" and r.stdout == read("orders.csv"),
      "-o - wrote %r to the terminal" % terminal[:200])

# ------------------------------------------------------------- csv titles
run(*SOURCE, "-o", path("plain.txt"))
first = {
    "csv": run(*SOURCE, "-o", "-", "--format", "csv").stdout.split(b"\r\n")[0],
    "csv --no-title": run(*SOURCE, "-o", "-", "--format", "csv", "--no-title")
    .stdout.split(b"\r\n")[0],
    "text": read("plain.txt").split(b"\r\n")[0],
}
check(first["csv"].startswith(b'"OrderNo","CustNo"'), "csv titles: %r" % first["csv"])
check(first["csv --no-title"].startswith(b"1001,1001,"), "--no-title: %r" % first["csv --no-title"])
check(first["text"].startswith(b"1001\t1001\t"), "text keeps no titles: %r" % first["text"])

# -------------------------------------------------------------- list tables
listed = run("--db", DB, "--list-tables")
tables = subprocess.run([os.path.join(os.path.dirname(EXPORT), "kvt-tables"), DB],
                        stdout=subprocess.PIPE)
check(listed.returncode == 0 and listed.stdout == tables.stdout and b"orders: 30 rows" in
      listed.stdout, "--list-tables: %r, kvt-tables: %r" % (listed.stdout, tables.stdout))
missing = run("--list-tables")
check(missing.returncode == 2 and b"no data source" in missing.stderr,
      "--list-tables without a source: %r" % missing.stderr)
odbc = run("--odbc", "DSN=any", "--list-tables")
check(odbc.returncode == 2 and b"the tables of an ODBC source are not listed" in odbc.stderr,
      "--list-tables with --odbc: %r" % odbc.stderr)

# --------------------------------------------- escape-formulas, saved and read
spec = path("escape.kvt")
QUERY = ["--db", DB, "--query", "SELECT '=1+1' AS f, -5 AS n", "--no-progress"]
saved = run(*QUERY, "-o", path("escaped.csv"), "--escape-formulas", "--save-spec", spec)
again = run(*QUERY, "-o", "-", "--format", "csv", "--spec", spec)
check(saved.returncode == 0 and b"does not hold" not in saved.stderr and
      b"EscapeFormulas=1\r\n" in read("escape.kvt") and
      read("escaped.csv") == b"\"f\",\"n\"\r\n\"'=1+1\",-5\r\n" and
      again.stdout == read("escaped.csv"),
      "escape-formulas through a specification: %r %r %r" % (saved.stderr, read("escaped.csv"),
                                                             again.stdout))

# ------------------------------------------------------- version and manual
version = run("--version")
check(version.returncode == 0 and re.fullmatch(rb"kvt-export \(Korvanta\) \d+\.\d+\n", version.stdout),
      "--version: %r" % version.stdout)
helptext = run("--help").stdout.decode()
options = set(re.findall(r"^  (?:-\w, )?(--[\w-]+)", helptext, re.M))
check(len(options) > 40 and "--escape-formulas" in options, "--help lists %r" % options)
lint = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", MAN], capture_output=True, text=True)
check(lint.returncode == 0 and lint.stderr == "", "groff on %s: %s" % (MAN, lint.stderr))
with open(MAN) as f:
    page = f.read()
missing_in_man = [o for o in sorted(options) if o.replace("-", "\\-") not in page]
check(not missing_in_man and "@OPTIONS@" not in page and "@FORMATS@" not in page,
      "manual page lacks %r" % missing_in_man)

sys.exit(chk.finish())
