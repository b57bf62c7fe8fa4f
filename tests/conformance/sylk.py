#!/usr/bin/env python3
"""Every table of the sample database exported as SYLK and read back cell for
cell by gnumeric's ssconvert and by LibreOffice Calc: quotes, semicolons,
braces, backslashes, line breaks and accented letters included."""

import os
import sys

# In place of this folder (whose csv.py would hide the standard module).
sys.path[0] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib")
import sample  # noqa: E402


def gnumeric_text(value):
    # gnumeric takes the bytes for ISO 8859-1, and drops the ESC of the
    # line-break sequence, showing the rest.
    return sample.as_latin1(value).replace("\n", " :")


# LibreOffice reads SYLK in the system's encoding, UTF-8 here.
sys.exit(sample.sheet_roundtrip("sylk", "slk", gnumeric_text, 65001))
