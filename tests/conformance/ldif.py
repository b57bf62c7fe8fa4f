#!/usr/bin/env python3
"""Every table of the sample database exported as LDIF and read back with
python-ldap's LDIF parser: every entry, every attribute, Base64 values
decoded to the stored UTF-8 text (or the stored bytes of binary fields)."""

import os
import sys

# In place of this folder (whose scripts would hide the modules they are named after).
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")

try:
    import ldif
    import ldap.dn
except ImportError:
    # The parser comes with Debian's python3-ldap, for Debian's own python3.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", os.path.abspath(__file__)])
    raise

import sample  # noqa: E402

chk = sample.Checker("ldif")
db = sample.connect()


def parse(path):
    with open(path, "rb") as f:
        parser = ldif.LDIFRecordList(f)
        parser.parse()
    return parser.all_records


for table in sample.tables(db):
    # Texts, numbers and dates, exported in code page 1252: LDIF is UTF-8.
    cols = sample.columns(db, table)
    out = chk.path(table + ".ldif")
    if not chk.export(table, out, "--codepage", "1252", "--field-mask", "--title",
                      "--base-dn", "ou=%s,dc=example" % table,
                      "--columns", ",".join(n for n, _ in cols), *sample.ISO):
        continue
    entries = parse(out)
    stored = sample.rows(db, table, cols)
    chk.check(len(entries) == len(stored),
              "%s: %d entries read back, %d stored" % (table, len(entries), len(stored)))
    names = set()
    for i, ((dn, attrs), values) in enumerate(zip(entries, stored)):
        chk.check(attrs.get("objectclass") == [b"top", b"organization"],
                  "%s entry %d: objectclass %r" % (table, i, attrs.get("objectclass")))
        # A real name: the first column's value under the base, distinct.
        try:
            rdn = ldap.dn.str2dn(dn)
        except ldap.DECODING_ERROR:
            rdn = None
        first, value = cols[0][0], values[0]
        chk.check(rdn is not None and len(rdn) == 3 and rdn[0][0][0] == first
                  and sample.same_shown(cols[0][1], value, rdn[0][0][1])
                  and ldap.dn.dn2str(rdn[1:]) == "ou=%s,dc=example" % table
                  and dn not in names,
                  "%s entry %d: dn %r for %s %r" % (table, i, dn, first, value))
        names.add(dn)
        for (col, decl), value in zip(cols, values):
            got = attrs.get(col)
            shown = None if got is None else [v.decode("utf-8") for v in got]
            if value is None or value == "":
                # An empty value has no attribute line (a null Boolean is
                # false); an empty memo is a blob, always written, empty.
                if decl == "TEXT":
                    ok = got == [b""]
                else:
                    ok = got is None or (decl == "BOOLEAN" and shown == ["0"])
            elif shown is None or len(shown) != 1:
                ok = False
            elif isinstance(value, str) and sample.is_text(decl):
                ok = shown[0] == value
            else:
                ok = sample.same_shown(decl, value, shown[0])
            chk.check(ok, "%s entry %d %s: stored %r, read back %r" % (table, i, col, value, got))
        chk.check(set(attrs) <= {"objectclass"} | {c for c, _ in cols},
                  "%s entry %d: attributes %r" % (table, i, sorted(attrs)))

    # Binary fields, as their raw bytes.
    binary = [c for c in sample.columns(db, table, binary=True) if c[1] in sample.BINARY]
    if not binary:
        continue
    out = chk.path(table + "-binary.ldif")
    if not chk.export(table, out, "--columns", ",".join(n for n, _ in binary)):
        continue
    entries = parse(out)
    stored = sample.rows(db, table, binary)
    chk.check(len(entries) == len(stored),
              "%s binary: %d entries, %d stored" % (table, len(entries), len(stored)))
    for i, ((dn, attrs), values) in enumerate(zip(entries, stored)):
        for (col, _), value in zip(binary, values):
            got = attrs.get(col)
            # A null or empty blob is written as an empty Base64 value.
            chk.check(got == [bytes(value or b"")],
                      "%s entry %d %s: %d bytes stored, read back %r" % (
                          table, i, col, len(value or b""), got and [len(v) for v in got]))

sys.exit(chk.finish())
