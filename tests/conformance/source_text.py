#!/usr/bin/env python3
"""Awkward source text and names through kvt-export, read back by sqlite3 and
xmllint: invalid UTF-8 in a SQLite text reaches the XML as U+FFFD and the XML
is well-formed; a NUL inside a text fails the export with the record and
column named, for every format, and no script is cut at it; SQL scripts of
a query need a table name unless the query reads one plain table, and
column names that are SQL words or empty are quoted so that sqlite3 loads
the script."""

import os
import sqlite3
import subprocess
import sys

sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

chk = sample.Checker("source_text")
EXPORT = sample.EXPORT
ENV = dict(os.environ, LC_ALL="C.UTF-8")


def export(db, *args):
    return subprocess.run([EXPORT, "--db", db, "--no-progress", "--codepage", "65001", *args],
                          capture_output=True, env=ENV)


def sqlite3_load(script, target):
    if os.path.exists(target):
        os.remove(target)
    return subprocess.run(["sqlite3", "-bail", target], stdin=open(script, "rb"),
                          capture_output=True)


db = chk.path("source.sqlite")
if os.path.exists(db):
    os.remove(db)
con = sqlite3.connect(db)
con.executescript("""
CREATE TABLE bad (id INTEGER, txt VARCHAR(40));
INSERT INTO bad VALUES (1, 'caf' || CAST(X'E9' AS TEXT) || ' ok');
INSERT INTO bad VALUES (2, CAST(X'41EDA08042' AS TEXT));
CREATE TABLE nul (id INTEGER, txt TEXT);
INSERT INTO nul VALUES (1, 'before');
INSERT INTO nul VALUES (2, 'a' || char(0) || 'b');
CREATE TABLE words ("order" INTEGER, "select" TEXT, "" TEXT, plain TEXT);
INSERT INTO words VALUES (1, 'x', 'y', 'z');
""")
con.commit()
con.close()

# Invalid UTF-8: one U+FFFD for each bad sequence, counted, and well-formed XML.
xml = chk.path("bad.xml")
r = export(db, "--table", "bad", "-o", xml)
chk.check(r.returncode == 0, "bad.xml: exit %d: %s" % (r.returncode, r.stderr))
chk.check(b"Invalid UTF-8 sequences of the source written as U+FFFD: 4. "
          b"The first: column txt, record 1." in r.stderr,
          "bad.xml: no warning: %r" % r.stderr)
lint = subprocess.run(["xmllint", "--noout", xml], capture_output=True)
chk.check(lint.returncode == 0, "xmllint bad.xml: %s" % lint.stderr)
data = open(xml, "rb").read()
chk.check("caf\ufffd ok".encode() in data and "A\ufffd\ufffd\ufffdB".encode() in data,
          "bad.xml does not show U+FFFD: %r" % data[-300:])

# A NUL inside a text: every format refuses the record and names it.
formats = subprocess.run([EXPORT, "--list-formats"], capture_output=True, text=True,
                         check=True).stdout.split()
for fmt in formats:
    if fmt in ("clipboard", "excel", "word", "access", "paradox"):
        continue  # targets with record loops of their own, not files we write
    out = chk.path("nul." + fmt)
    r = export(db, "--table", "nul", "-o", out, "--format", fmt)
    chk.check(r.returncode == 1 and b"Record 2, column txt: the text holds a NUL" in r.stderr,
              "%s: NUL: exit %d: %r" % (fmt, r.returncode, r.stderr))
# What the refused SQL export left (if anything) is the script of the first
# record, whole: it loads, and no statement is cut at the NUL.
script = chk.path("nul.sql")
if os.path.exists(script):
    target = chk.path("nul-back.sqlite")
    if os.path.exists(target):
        os.remove(target)
    sqlite3.connect(target).execute("CREATE TABLE nul (id INTEGER, txt TEXT)").connection.commit()
    load = subprocess.run(["sqlite3", "-bail", target], stdin=open(script, "rb"),
                          capture_output=True)
    got = sqlite3.connect(target).execute("SELECT * FROM nul").fetchall()
    chk.check(load.returncode == 0 and got == [(1, "before")],
              "nul.sql: exit %d %r, holds %r" % (load.returncode, load.stderr, got))

# A query that reads no one plain table needs TableName; with it the script loads.
query = "select id, txt from nul where id = 1 union select 9, 'x'"
out = chk.path("query.sql")
r = export(db, "--query", query, "-o", out)
chk.check(r.returncode == 1 and b"Property TableName is not specified" in r.stderr,
          "query without TableName: exit %d: %r" % (r.returncode, r.stderr))
r = export(db, "--query", query, "-o", out, "--dialect", "sqlite",
           "--set", "AddCreateTable=True", "--set", "TableName=picked")
load = sqlite3_load(out, chk.path("query.sqlite"))
chk.check(r.returncode == 0 and load.returncode == 0 and not load.stderr,
          "query with TableName: exit %d/%d: %r %r" % (r.returncode, load.returncode,
                                                      r.stderr, load.stderr))
if load.returncode == 0:
    got = sqlite3.connect(chk.path("query.sqlite")).execute(
        "SELECT id, txt FROM picked ORDER BY id").fetchall()
    chk.check(got == [(1, "before"), (9, "x")], "picked holds %r" % got)
# A query of one plain table names it.
r = export(db, "--query", "SELECT * FROM words WHERE 1", "-o", out, "--dialect", "sqlite",
           "--set", "AddCreateTable=True")
chk.check(r.returncode == 0 and b"INSERT INTO words" in open(out, "rb").read(),
          "query of one table: exit %d %r" % (r.returncode, r.stderr))

# SQL words and an empty name as column names, with either quote for values.
for quote in ('"', "'"):
    out = chk.path("words.sql")
    r = export(db, "--table", "words", "-o", out, "--set", "AddCreateTable=True",
               "--set", "SQLQuote=" + quote)
    load = sqlite3_load(out, chk.path("words.sqlite"))
    ok = chk.check(r.returncode == 0 and load.returncode == 0 and not load.stderr,
                   "words (%s): exit %d/%d: %r" % (quote, r.returncode, load.returncode,
                                                   load.stderr))
    if ok:
        back = sqlite3.connect(chk.path("words.sqlite"))
        got = back.execute('SELECT "order", "select", "", plain FROM words').fetchall()
        chk.check(got == [(1, "x", "y", "z")], "words (%s) holds %r" % (quote, got))

sys.exit(chk.finish())
