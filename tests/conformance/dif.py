#!/usr/bin/env python3
"""Every table of the sample database exported as DIF and read back cell for
cell by gnumeric's ssconvert and by LibreOffice Calc: quotes, semicolons,
braces, backslashes, line breaks (written as spaces) and accented letters
included."""

import os
import re
import sys

# In place of this folder (whose csv.py would hide the standard module).
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402


def one_line(value):
    # A string value is one line: each line break is written as a space.
    return re.sub("\r\n|\r|\n", " ", value)


def in_latin1(value):
    """DIF is written in ISO 8859-1, which both readers take it in (LibreOffice
    as Windows-1252, which agrees); what it lacks is written as "?"."""
    return value.encode("latin-1", errors="replace").decode("latin-1")


def gnumeric_text(value):
    # gnumeric takes a string line as it stands: it does not undo doubled
    # quotes.
    return in_latin1(one_line(value)).replace('"', '""')


def libreoffice_text(value):
    return in_latin1(one_line(value))


sys.exit(sample.sheet_roundtrip("dif", "dif", gnumeric_text, 1252, libreoffice_text))
