#!/usr/bin/env python3
"""Generates the /Differences tables of the PDF writer's fonts.

    python3 scripts/gen-pdf-differences.py [--check]

Writes src/writers/KVTPDFDifferences.cpp (the tables) and
src/writers/KVTPDFWidths.cpp (glyph widths, below); with --check nothing is
written and the exit status says whether both files are up to date.

A PDF font of ours starts from WinAnsiEncoding. For the Windows code pages of
Greek, Turkish, Hebrew, Arabic, Baltic, Cyrillic and Central European text the
font's encoding lists, in ascending order, every byte 128..255 whose character
in that code page differs from the Windows-1252 character at the same byte,
with the character's glyph name. Characters come from iconv's code pages
(the iconv program), glyph names from the full Adobe Glyph List as
Ghostscript ships it (Debian package libgs10-common, Resource/Init/gs_agl.ps),
the one copy on the system that still carries the "afii" names viewers know
for Cyrillic, Hebrew and Arabic letters.

Choosing a name:
  * an "afii" name wherever the list has one (all Cyrillic, Hebrew and Arabic
    letters, the direction and joiner marks, the horizontal bar and the numero
    sign); Hebrew and Arabic characters without an "afii" name (the geresh and
    gershayim, Arabic heh goal, and keheh and heh doachashmee that have no
    name at all) get no row: the byte is left to the base encoding;
  * otherwise the only name, or the one PREFERRED below names;
  * a character with several names and no rule stops the script, so that a
    new glyph list cannot change a table unnoticed.

Widths. Viewers know the widths of the standard fonts' Latin glyphs only; a
Cyrillic or Greek glyph named in a difference table would be drawn with no
advance. So a Times, Helvetica or Courier font with a difference table also
gets the widths of codes 32..255, taken from the metrics of the free fonts
metric-compatible with the standard ones (Debian package fonts-urw-base35,
its .afm files), when those fonts have every glyph of the encoding (a glyph
under another name of the same character counts). Hebrew and Arabic glyphs
are not there: those fonts keep the viewer's own metrics.
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUTPUT = os.path.join(HERE, "..", "src", "writers", "KVTPDFDifferences.cpp")
WIDTHS_OUTPUT = os.path.join(HERE, "..", "src", "writers", "KVTPDFWidths.cpp")

# The standard fonts that get widths, with the metrics file of their
# metric-compatible free font.
METRICS = [
    ("Times-Roman", "NimbusRoman-Regular"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
]

# WinAnsiEncoding's own names where the glyph list has several, and the
# bullet it shows at the codes Windows-1252 leaves empty.
WINANSI_NAMES = {
    0x0020: "space", 0x007C: "bar", 0x20AC: "Euro", 0x02DC: "tilde", 0x00A0: "space",
    0x00AD: "hyphen", 0x00AF: "macron", 0x00B5: "mu", 0x00B7: "periodcentered",
}

# (character-set code, code page, table name, expected rows)
CHARSETS = [
    (161, 1253, "Greek", 72),
    (162, 1254, "Turkish", 6),
    (177, 1255, "Hebrew", 54),
    (178, 1256, "Arabic", 61),
    (186, 1257, "Baltic", 58),
    (204, 1251, "Cyrillic", 96),
    (238, 1250, "CentralEuropean", 53),
]

# Names for characters the glyph list names more than once (and no "afii"
# name settles): the names of the standard Latin and Greek character sets of
# Type 1 fonts; the Baltic letters with a comma below under their
# "commaaccent" names, the Romanian-style T with cedilla as "Tcedilla".
PREFERRED = {
    0x00AF: "macron",
    0x0110: "Dcroat", 0x0111: "dcroat",
    0x0116: "Edotaccent", 0x0117: "edotaccent",
    0x0122: "Gcommaaccent", 0x0123: "gcommaaccent",
    0x0130: "Idotaccent",
    0x0136: "Kcommaaccent", 0x0137: "kcommaaccent",
    0x013B: "Lcommaaccent", 0x013C: "lcommaaccent",
    0x0145: "Ncommaaccent", 0x0146: "ncommaaccent",
    0x0150: "Ohungarumlaut", 0x0151: "ohungarumlaut",
    0x0156: "Rcommaaccent", 0x0157: "rcommaaccent",
    0x0162: "Tcedilla", 0x0163: "tcedilla",
    0x0170: "Uhungarumlaut", 0x0171: "uhungarumlaut",
    0x017B: "Zdotaccent", 0x017C: "zdotaccent",
    0x0385: "dieresistonos",
    0x03C2: "sigma1",
    0x20AC: "Euro",
}


def find_glyph_list():
    try:
        files = subprocess.run(["dpkg", "-L", "libgs10-common"], capture_output=True,
                               text=True, check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        sys.exit("gen-pdf-differences: package libgs10-common is not installed")
    for f in files:
        if f.endswith("/Resource/Init/gs_agl.ps"):
            return f
    sys.exit("gen-pdf-differences: gs_agl.ps not found in libgs10-common")


def read_glyph_list(path):
    """Code point -> glyph names, in the list's order."""
    names = {}
    inside = False
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("/AdobeGlyphList mark"):
                inside = True
                continue
            if not inside:
                continue
            if line.strip().startswith(".dicttomark"):
                break
            m = re.match(r"^/(\S+)\s+16#([0-9A-Fa-f]+)\s*$", line)
            if m:
                names.setdefault(int(m.group(2), 16), []).append(m.group(1))
    if not names:
        sys.exit("gen-pdf-differences: no glyph names read from " + path)
    return names


def decode_code_page(cp):
    """Byte 128..255 -> code point, or None where the code page has no character."""
    data = b"".join(bytes([b]) + b"\n" for b in range(128, 256))
    r = subprocess.run(["iconv", "-c", "-f", "CP%d" % cp, "-t", "UTF-32LE"], input=data,
                       capture_output=True)
    text = r.stdout.decode("utf-32-le").split("\n")
    if len(text) < 128:
        sys.exit("gen-pdf-differences: iconv cannot read code page %d" % cp)
    out = {}
    for i, s in enumerate(text[:128]):
        if len(s) > 1:
            sys.exit("gen-pdf-differences: byte %d of code page %d is %d characters"
                     % (128 + i, cp, len(s)))
        out[128 + i] = ord(s) if s else None
    return out


def is_rtl_script(c):
    return 0x0590 <= c <= 0x06FF


def glyph_name(c, names):
    candidates = names.get(c, [])
    afii = [n for n in candidates if n.startswith("afii")]
    if afii:
        if len(afii) > 1:
            sys.exit("gen-pdf-differences: U+%04X has several afii names %r" % (c, afii))
        return afii[0]
    if is_rtl_script(c) or not candidates:
        return None
    if len(candidates) == 1:
        return candidates[0]
    if c in PREFERRED and PREFERRED[c] in candidates:
        return PREFERRED[c]
    sys.exit("gen-pdf-differences: U+%04X has the names %r and no rule picks one"
             % (c, candidates))


def build_tables(names):
    base = decode_code_page(1252)
    tables = []
    for charset, cp, title, expected in CHARSETS:
        page = decode_code_page(cp)
        rows = []
        for b in range(128, 256):
            c = page[b]
            if c is None or c == base[b]:
                continue
            name = glyph_name(c, names)
            if name:
                rows.append((b, name))
        if len(rows) != expected:
            sys.exit("gen-pdf-differences: code page %d gives %d rows, %d expected"
                     % (cp, len(rows), expected))
        tables.append((charset, cp, title, rows))
    return tables


def render(tables):
    out = []
    w = out.append
    w("// Generated by scripts/gen-pdf-differences.py from iconv's code pages and the")
    w("// Adobe Glyph List in Ghostscript's gs_agl.ps. Do not edit: run the script.")
    w('#include "korvanta/KVTPDFFonts.h"')
    w("")
    w("namespace kvt {")
    w("")
    w("namespace {")
    for charset, cp, title, rows in tables:
        w("")
        w("// Character set %d, code page %d: %d bytes." % (charset, cp, len(rows)))
        w("constexpr TPDFGlyph k%s[] = {" % title)
        for b, name in rows:
            w('    {%d, "%s"},' % (b, name))
        w("};")
    w("")
    w("}  // namespace")
    w("")
    w("std::span<const TPDFGlyph> PDFDifferenceTable(std::uint8_t charset) {")
    w("  switch (charset) {")
    for charset, cp, title, rows in tables:
        w("    case %d:" % charset)
        w("      return k%s;" % title)
    w("    default:")
    w("      return {};")
    w("  }")
    w("}")
    w("")
    w("}  // namespace kvt")
    return "\n".join(out) + "\n"


def find_metrics_dir():
    try:
        files = subprocess.run(["dpkg", "-L", "fonts-urw-base35"], capture_output=True,
                               text=True, check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        sys.exit("gen-pdf-differences: package fonts-urw-base35 is not installed")
    for f in files:
        if f.endswith("/NimbusRoman-Regular.afm"):
            return os.path.dirname(f)
    sys.exit("gen-pdf-differences: no font metrics in fonts-urw-base35")


def read_metrics(path):
    widths = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            m = re.match(r"^C\s+-?\d+\s*;\s*WX\s+(\d+)\s*;\s*N\s+(\S+)\s*;", line)
            if m:
                widths[m.group(2)] = int(m.group(1))
    return widths


def winansi_names(names):
    """Code 32..255 -> glyph name of WinAnsiEncoding."""
    page = decode_code_page(1252)
    out = {}
    for b in range(32, 256):
        c = b if b < 128 else page[b]
        if b == 127 or c is None:
            out[b] = "bullet"
        elif c in WINANSI_NAMES:
            out[b] = WINANSI_NAMES[c]
        else:
            candidates = names.get(c, [])
            if len(candidates) != 1:
                sys.exit("gen-pdf-differences: WinAnsi code %d has the names %r" % (b, candidates))
            out[b] = candidates[0]
    return out


def glyph_width(name, metrics, names):
    if name in metrics:
        return metrics[name]
    # The same character under another name of the glyph list, or uniXXXX.
    for c, alternatives in names.items():
        if name in alternatives:
            for other in alternatives + ["uni%04X" % c]:
                if other in metrics:
                    return metrics[other]
    return None


def build_widths(names, tables):
    directory = find_metrics_dir()
    base = winansi_names(names)
    out = []
    for font, afm in METRICS:
        metrics = read_metrics(os.path.join(directory, afm + ".afm"))
        for charset, cp, title, rows in tables:
            encoding = dict(base)
            encoding.update(rows)
            widths = [glyph_width(encoding[b], metrics, names) for b in range(32, 256)]
            if None not in widths:
                out.append((font, charset, widths))
    return out


def render_widths(widths):
    out = []
    w = out.append
    w("// Generated by scripts/gen-pdf-differences.py from the font metrics of")
    w("// fonts-urw-base35 and the glyph names of the difference tables. Do not edit:")
    w("// run the script.")
    w('#include "korvanta/KVTPDFFonts.h"')
    w("")
    w("namespace kvt {")
    w("")
    w("namespace {")
    w("")
    w("struct FontWidths {")
    w("  std::string_view BaseFont;")
    w("  std::uint8_t Charset;")
    w("  std::uint16_t Widths[224];  // codes 32..255")
    w("};")
    w("")
    w("constexpr FontWidths kWidths[] = {")
    for font, charset, widths in widths:
        w('    {"%s", %d, {' % (font, charset))
        for i in range(0, 224, 16):
            w("        " + ", ".join(str(x) for x in widths[i:i + 16]) + ",")
        w("    }},")
    w("};")
    w("")
    w("}  // namespace")
    w("")
    w("std::span<const std::uint16_t> PDFFontWidths(std::string_view baseFont, std::uint8_t charset) {")
    w("  for (const FontWidths& f : kWidths)")
    w("    if (f.BaseFont == baseFont && f.Charset == charset) return f.Widths;")
    w("  return {};")
    w("}")
    w("")
    w("}  // namespace kvt")
    return "\n".join(out) + "\n"


def main(argv):
    check = "--check" in argv
    names = read_glyph_list(find_glyph_list())
    tables = build_tables(names)
    outputs = [(os.path.normpath(DEFAULT_OUTPUT), render(tables)),
               (os.path.normpath(WIDTHS_OUTPUT), render_widths(build_widths(names, tables)))]
    stale = 0
    for output, text in outputs:
        if check:
            try:
                with open(output, encoding="ascii") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != text:
                print("gen-pdf-differences: %s is not up to date" % output)
                stale += 1
            else:
                print("gen-pdf-differences: %s is up to date" % output)
        else:
            with open(output, "w", encoding="ascii", newline="\n") as f:
                f.write(text)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
