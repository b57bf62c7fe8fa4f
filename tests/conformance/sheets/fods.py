"""Reads a flat OpenDocument spreadsheet (.fods) as LibreOffice writes it."""
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}


def q(name):
    p, n = name.split(":")
    return "{%s}%s" % (NS[p], n)


def read(path):
    """{ 'cells': {(row, col): (type, value)}, 'widths': [cm...], 'fonts': {(row,col): (name, size, bold)},
    'shown': {(row, col): the text the cell shows} }"""
    root = ET.parse(path).getroot()
    styles = {}
    for st in root.iter(q("style:style")):
        styles[st.get(q("style:name"))] = st
    table = next(root.iter(q("table:table")))
    widths = []
    for col in table.iter(q("table:table-column")):
        n = int(col.get(q("table:number-columns-repeated"), "1"))
        st = styles.get(col.get(q("table:style-name")))
        w = None
        if st is not None:
            p = st.find(q("style:table-column-properties"))
            if p is not None:
                w = p.get(q("style:column-width"))
        widths.extend([w] * min(n, 1024))
    cells, fonts, shown = {}, {}, {}
    r = 0
    for row in table.iter(q("table:table-row")):
        rn = int(row.get(q("table:number-rows-repeated"), "1"))
        c = 0
        for cell in row:
            if cell.tag not in (q("table:table-cell"), q("table:covered-table-cell")):
                continue
            cn = int(cell.get(q("table:number-columns-repeated"), "1"))
            vt = cell.get(q("office:value-type"))
            if vt is not None:
                if vt in ("float", "percentage", "currency"):
                    v = float(cell.get(q("office:value")))
                elif vt == "date":
                    v = cell.get(q("office:date-value"))
                elif vt == "time":
                    v = cell.get(q("office:time-value"))
                elif vt == "boolean":
                    v = cell.get(q("office:boolean-value"))
                else:
                    v = "\n".join("".join(p.itertext()) for p in cell.findall(q("text:p")))
                st = styles.get(cell.get(q("table:style-name")))
                font = None
                if st is not None:
                    tp = st.find(q("style:text-properties"))
                    if tp is not None:
                        font = (tp.get(q("style:font-name")), tp.get(q("fo:font-size")),
                                tp.get(q("fo:font-weight")))
                for i in range(min(cn, 1024)):
                    for k in range(min(rn, 1)):
                        cells[(r + k, c + i)] = (vt, v)
                        shown[(r + k, c + i)] = "\n".join(
                            "".join(p.itertext()) for p in cell.findall(q("text:p")))
                        fonts[(r + k, c + i)] = font
                        shown[(r + k, c + i)] = "\n".join(
                            "".join(p.itertext()) for p in cell.findall(q("text:p")))
            c += cn
        r += rn
    return {"cells": cells, "widths": widths, "fonts": fonts, "shown": shown}
