#!/usr/bin/env python3
"""Every table of the sample database exported as an SQL script and run by
sqlite3 -bail: kvt-export's defaults as they are, each dialect, with and
without CREATE TABLE, with the double quote and the apostrophe as SQLQuote,
with commit batches and with BlankIfZero. Afterwards the new database must
hold the same values as the sample: NULLs as NULL, pictures and blobs as
their bytes."""

import os
import sqlite3
import subprocess
import sys

# In place of this folder (whose csv.py would hide the standard module).
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402

chk = sample.Checker("sql")
db = sample.connect()

NUMERIC = ("INTEGER", "INT", "SMALLINT", "BIGINT", "REAL", "NUMERIC", "DECIMAL", "MONEY",
           "CURRENCY", "BOOLEAN")


def expected(decl, value, blank_if_zero):
    """What the script stores for a sample value: a null stays NULL; with
    BlankIfZero a zero number (but a large integer, which the value
    conversion leaves as it is) is NULL too."""
    numeric = decl.startswith(NUMERIC)
    blanks = numeric and decl not in ("BOOLEAN", "BIGINT")
    if value is None or (blank_if_zero and blanks and value == 0):
        return None
    if decl == "TIME":
        return value[:8]
    if decl == "DATETIME":
        return value.replace("T", " ")[:19]
    if isinstance(value, str):
        # The sqlite3 shell reads its input line by line and drops the CR of
        # every CR LF, inside string literals too.
        return value.replace("\r\n", "\n")
    return value


def matches(want, got):
    if want is None or got is None:
        return want is got
    if isinstance(want, bytes):
        return isinstance(got, bytes) and want == got
    if isinstance(want, (int, float)) and not isinstance(want, bool):
        try:
            return abs(float(got) - float(want)) < 1e-9 * max(1.0, abs(float(want)))
        except (TypeError, ValueError):
            return False
    return want == got


def run_script(script, target, prefix="", suffix=""):
    with open(script, "rb") as f:
        text = f.read()
    r = subprocess.run(["sqlite3", "-bail", target], input=prefix.encode() + text + suffix.encode(),
                       capture_output=True, timeout=60)
    if r.returncode != 0 or r.stderr:
        chk.fail("sqlite3 -bail %s: exit %d: %s" % (script, r.returncode,
                                                     r.stderr.decode("utf-8", "replace")))
        return False
    return True


VARIANTS = [
    # name, options, script prefix, suffix, creates its table, BlankIfZero
    ("defaults", [], "", "", False, False),
    ("sqlite", ["--dialect", "sqlite", "--set", "AddCreateTable=True"], "", "", True, False),
    ("create", ["--set", "AddCreateTable=True"], "", "", True, False),
    ("apostrophe", ["--set", "SQLQuote='"], "", "", False, False),
    ("batches", ["--set", "AddCreateTable=True", "--set", "BatchRecCount=3",
                 "--set", "CommitTerm=COMMIT; BEGIN;"], "BEGIN;\n", "COMMIT;\n", True, False),
    ("blank", ["--set", "AddCreateTable=True", "--set", "SQLQuote='", "--blank-if-zero"], "", "",
     True, True),
]

for table in sample.tables(db):
    # Pictures and blobs included: their bytes must neither stop the script
    # (a NUL) nor come back changed.
    cols = sample.columns(db, table, binary=True)
    names = ",".join(n for n, _ in cols)
    stored = sample.rows(db, table, cols)
    for name, options, prefix, suffix, creates, blank in VARIANTS:
        script = chk.path("%s-%s.sql" % (table, name))
        target = chk.path("%s-%s.sqlite" % (table, name))
        if os.path.exists(target):
            os.remove(target)
        if not creates:
            new = sqlite3.connect(target)
            new.execute('CREATE TABLE "%s" (%s)' % (
                table, ",".join('"%s" %s' % (n, d) for n, d in cols)))
            new.commit()
            new.close()
        # The defaults are kvt-export's own: no date or number settings.
        iso = sample.ISO if name != "defaults" else []
        if not chk.export(table, script, "--codepage", "65001", "--columns", names,
                          *iso, *options):
            continue
        if not run_script(script, target, prefix, suffix):
            continue
        new = sqlite3.connect(target)
        back = new.execute('SELECT %s FROM "%s"' % (
            ",".join('"%s"' % n for n, _ in cols), table)).fetchall()
        new.close()
        chk.check(len(back) == len(stored), "%s %s: %d rows back, %d stored" % (
            table, name, len(back), len(stored)))
        for i, (values, got) in enumerate(zip(stored, back)):
            for (col, decl), value, g in zip(cols, values, got):
                want = expected(decl, value, blank)
                chk.check(matches(want, g), "%s %s row %d %s: stored %r, want %r, got %r" % (
                    table, name, i, col, value, want, g))

    # A NOT NULL column of the sample is NOT NULL in the table the script creates.
    created = chk.path("%s-create.sqlite" % table)
    if os.path.exists(created):
        want = {r[1]: r[3] for r in db.execute('PRAGMA table_info("%s")' % table)}
        new = sqlite3.connect(created)
        got = {r[1]: r[3] for r in new.execute('PRAGMA table_info("%s")' % table)}
        new.close()
        for col, _ in cols:
            chk.check(got.get(col) == want.get(col), "%s create: %s NOT NULL %r, sample %r" % (
                table, col, got.get(col), want.get(col)))

sys.exit(chk.finish())
