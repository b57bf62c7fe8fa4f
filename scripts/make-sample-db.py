#!/usr/bin/env python3
"""Builds the Korvanta demo database: python3 make-sample-db.py OUTPUT.sqlite

The data are invented and fixed: running the script twice gives the same
tables and rows. The tables cover every field type the exporters treat
differently: texts with characters that need quoting or escaping in some
format, integers of three sizes, floats, currency, fixed-point numbers,
Booleans, dates, times and date-times as ISO text, memos with line breaks,
binary blobs and pictures (BMP and PNG made here), and NULLs in every type.

Text is stored as UTF-8; every character is one the Windows code page 1252
holds, since the demo exports in that code page.
"""

import os
import sqlite3
import struct
import sys
import zlib


# ------------------------------------------------------------------ pictures

def bmp_24(width, height, pixel):
    """A 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b)."""
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + data


def png_rgb(width, height, pixel):
    """An 8-bit RGB PNG, unfiltered rows compressed with zlib."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def checker(a, b, cell=1):
    return lambda x, y: a if ((x // cell) + (y // cell)) % 2 == 0 else b


def gradient(x, y):
    return ((x * 40) % 256, (y * 60) % 256, ((x + y) * 25) % 256)


RED, GREEN, BLUE = (220, 30, 30), (30, 160, 60), (40, 60, 200)
WHITE, BLACK, GOLD = (255, 255, 255), (0, 0, 0), (230, 180, 20)

PICTURES = {
    "bmp_red_blue": bmp_24(4, 3, checker(RED, BLUE)),
    "bmp_gradient": bmp_24(7, 5, gradient),
    "bmp_one": bmp_24(1, 1, lambda x, y: GOLD),
    "png_green": png_rgb(5, 4, checker(GREEN, WHITE)),
    "png_gradient": png_rgb(6, 6, gradient),
    "png_stripes": png_rgb(3, 8, lambda x, y: BLACK if y % 2 else GOLD),
}


# ---------------------------------------------------------------------- data

INDUSTRY = [
    # IndCode, IndName, LongName, Employees, Founded, Logo, Description
    (1, "Brewing", "Brewing & Malting", 1200, "1899-12-30", "bmp_red_blue",
     "Beer, ale and malt.\nSmall breweries and large ones."),
    (2, "Cheese", "Fromagerie \"Les Prés\"", 85, "1921-06-01", "png_green",
     "Soft and hard cheeses;\r\naged in caves."),
    (3, "Shipping", "Shipping, Ports; Logistics", 45000, "1950-01-15", "bmp_gradient",
     "Containers <20ft> & <40ft>\nLine 2\nLine 3"),
    (4, "Software", "Software {Tools|Libraries}", 3000000000, "1975-04-04", "png_gradient",
     "C:\\Program Files\\Tools\r\nBraces {like these} and pipes |"),
    (5, "Textiles", "Textiles: wool, linen\tand silk", 730, "1803-11-30", None,
     "Woven in Øresund,\nsold in Zürich."),
    (6, "Fisheries", "O'Brien's Fisheries", -1, None, "png_stripes", None),
    (7, "Mining", "Mining & Quarrying", None, "2001-09-09", "bmp_one",
     "Tab\tseparated\tand \"quoted\" words."),
    (8, "Bakery", "Panadería Núñez", 0, "1999-12-31", None, ""),
]

CUSTOMERS = [
    # CustNo, Company, Contact, Street, City, Country, Phone, Active, Since, Rating, Notes
    (1001, "Café Müller", "Jürgen Müller", "Hauptstraße 12", "München", "Germany",
     "+49 89 123456", 1, "2015-03-01", 4.5, "Prefers delivery before 10:00.\nCall first."),
    (1002, "Smørrebrød & Co.", "Søren Østergaard", "Nørregade 7", "København", "Denmark",
     "+45 33 12 34 56", 1, "2016-07-19", 3.75, None),
    (1003, "La Niña, S.A.", "María Peña", "Calle Mayor 3", "Señorío", "Spain",
     "+34 91 555 0101", 0, "2010-01-31", None, "Closed in August;\nreopens in September."),
    (1004, "\"Quoted\" Traders", "Anne O'Hara", "12 Quay St.", "Dublin", "Ireland",
     "+353 1 555 0199", 1, None, 2.0, "Name has \"double quotes\" and an apostrophe's."),
    (1005, "Semi;Colon Ltd", "Tab\tPerson", "1, Comma Road", "Leeds", "United Kingdom",
     "+44 113 555 0123", None, "2019-11-05", 5.0, "Line one\r\nLine two\r\nLine three"),
    (1006, "Less<Than & Sons", "Zoë Dupré", "8 rue de l'Église", "Besançon", "France",
     "+33 3 81 55 55 55", 1, "2020-02-29", 4.25, "<b>not bold</b> & not escaped"),
    (1007, "Pipe|Works", "Björn Åström", "Storgatan 1", "Göteborg", "Sweden",
     None, 0, "2005-05-05", 1.5, "Braces {and} pipes | and back\\slashes\\"),
    (1008, "Back\\Slash Inc.", "Ñandú Ibáñez", "Av. Libertad 100", "Córdoba", "Argentina",
     "+54 351 555 0000", 1, "2021-12-31", 0.0, ""),
    (1009, None, None, None, None, None, None, None, None, None, None),
    (1010, "Ærø Æbler", "Ægir Ørsted", "Vestergade 2", "Ærøskøbing", "Denmark",
     "+45 62 52 00 00", 1, "2012-08-15", 3.0, "Apples, pears; plums.\n\nEmpty line above."),
]

PAYMENT = ["Cash", "Credit", "Check", "Transfer", None]


def orders():
    """30 orders; AmountPaid holds values above, below and exactly 5000."""
    amounts = [1250.5, 5000.0, 7349.99, 4999.99, 5000.01, 0.0, 12500.0, 310.25, None, 9999.99,
               42.0, 5000.0, 2750.75, 6100.0, 88.8, 15000.5, 4500.0, 5200.2, 1.0, 3333.33,
               None, 7000.0, 4999.0, 25.5, 5500.55, 600.0, 8000.0, 123.45, 4000.4, 5001.0]
    rows = []
    for i, amount in enumerate(amounts):
        no = 1001 + i
        cust = None if i == 27 else CUSTOMERS[i % len(CUSTOMERS)][0]
        day = 1 + (i * 7) % 28
        month = 1 + i % 12
        sale = "2024-%02d-%02d %02d:%02d:%02d" % (month, day, 8 + i % 10, (i * 13) % 60, (i * 29) % 60)
        if i == 19:
            sale = None
        ship_date = None if i % 11 == 4 else "2024-%02d-%02d" % (month, min(day + 3, 28))
        ship_time = None if i % 9 == 3 else "%02d:%02d:00" % (9 + i % 8, (i * 5) % 60)
        items_total = None if i == 17 else round((amount or 0) * 0.92 + i, 2)
        tax_rate = None if i == 6 else [0.0, 7.0, 8.25, 19.0, 21.5][i % 5]
        freight = None if i == 13 else round(5.0 + (i * 3.7) % 50, 2)
        paid = None if i == 10 else (1 if amount and amount > 1000 else 0)
        qty = None if i == 21 else (i * 37) % 200 - 20
        comment = [None, "Rush order", "Leave at the door; ring twice",
                   "Invoice to \"Accounts\" dept.", "Deliver to:\n12 Main St.\nSpringfield",
                   "Fragile — handle with care", ""][i % 7]
        rows.append((no, cust, sale, ship_date, ship_time, items_total, tax_rate, freight, amount,
                     paid, PAYMENT[i % len(PAYMENT)], qty, comment))
    return rows


PARTS = [
    # PartNo, Description, OnHand, ListPrice, Cost, Weight, Discontinued, Photo, Datasheet
    (900000000001, "Widget, small", 120, 9.95, 4.10, 0.25, 0, "png_green", b"\x00\x01\x02\xff"),
    (900000000002, "Widget \"deluxe\"", 15, 149.0, 70.55, 1.5, 0, "bmp_gradient", b"PK\x03\x04"),
    (900000000003, "Gear 10mm; steel", 0, 3.5, 1.0, 0.05, 1, None, None),
    (900000000004, "Tab\tand, comma", -3, 0.0, None, None, None, "png_stripes", b""),
    (900000000005, "Crème brûlée torch", 32767, 59.99, 30.0, 0.8, 0, "bmp_one", bytes(range(256))),
    (900000000006, "Naïve façade <kit> & more", -32768, None, 12.34, 2.75, 1, "bmp_red_blue",
     b"\r\n\t\"'<>&"),
    (-1, "Negative part {test} | pipe \\ slash", None, 1000000.0, 99999999.99, 1e-3, 0, None,
     b"\x89PNG"),
]

EVENTS = [
    # EventNo, Title, EventDate, StartTime, StartsAt, Ticket price, Tickets
    (1, "Opening night", "2024-01-15", "19:30:00", "2024-01-15 19:30:00", 25.0, 120),
    (2, "Leap day fair", "2024-02-29", "10:00:00", "2024-02-29 10:00:00", 0.0, 0),
    (3, "Midnight show", "2023-12-31", "23:59:59", "2023-12-31 23:59:59", 99.5, 7),
    (4, "First day of the era", "1899-12-30", "00:00:00", "1899-12-30 00:00:00", None, None),
    (5, "Early morning", "2000-01-01", "06:05:04", "2000-01-01T06:05:04", 12.75, 3),
    (6, "To be announced", None, None, None, None, None),
    (7, "Millisecond start", "2025-06-30", "12:34:56.789", "2025-06-30 12:34:56.789", 1.25, 1),
]


def build(path):
    tmp = path + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.executescript("""
        CREATE TABLE industry (
            IndCode SMALLINT PRIMARY KEY,
            IndName VARCHAR(20) NOT NULL,
            LongName VARCHAR(40),
            Employees BIGINT,
            Founded DATE,
            Logo PICTURE,
            Description TEXT
        );
        CREATE TABLE customers (
            CustNo INTEGER PRIMARY KEY,
            Company VARCHAR(30),
            Contact VARCHAR(30),
            Street VARCHAR(30),
            City VARCHAR(20),
            Country VARCHAR(20),
            Phone CHAR(20),
            Active BOOLEAN,
            Since DATE,
            Rating REAL,
            Notes TEXT
        );
        CREATE TABLE orders (
            OrderNo INTEGER PRIMARY KEY,
            CustNo INTEGER,
            SaleDate DATETIME,
            ShipDate DATE,
            ShipTime TIME,
            ItemsTotal NUMERIC(10,2),
            TaxRate REAL,
            Freight MONEY,
            AmountPaid CURRENCY,
            Paid BOOLEAN,
            PaymentMethod VARCHAR(10),
            Qty SMALLINT,
            Comment TEXT
        );
        CREATE TABLE parts (
            PartNo BIGINT PRIMARY KEY,
            Description VARCHAR(40),
            OnHand SMALLINT,
            ListPrice CURRENCY,
            Cost NUMERIC(10,2),
            Weight REAL,
            Discontinued BOOLEAN,
            Photo PICTURE,
            Datasheet BLOB
        );
        CREATE TABLE events (
            EventNo INTEGER PRIMARY KEY,
            Title VARCHAR(30),
            EventDate DATE,
            StartTime TIME,
            StartsAt DATETIME,
            Price NUMERIC(8,2),
            Tickets INTEGER
        );
    """)

    def pic(name):
        return None if name is None else PICTURES[name]

    db.executemany("INSERT INTO industry VALUES (?,?,?,?,?,?,?)",
                   [r[:5] + (pic(r[5]), r[6]) for r in INDUSTRY])
    db.executemany("INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?,?,?)", CUSTOMERS)
    db.executemany("INSERT INTO orders VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", orders())
    db.executemany("INSERT INTO parts VALUES (?,?,?,?,?,?,?,?,?)",
                   [r[:7] + (pic(r[7]), r[8]) for r in PARTS])
    db.executemany("INSERT INTO events VALUES (?,?,?,?,?,?,?)", EVENTS)
    db.commit()
    check(db)
    db.close()
    os.replace(tmp, path)


def check(db):
    """Refuses to hand out a database the exporters' default code page cannot show."""
    for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchall():
        for row in db.execute('SELECT * FROM "%s"' % table.replace('"', '""')):
            for value in row:
                if isinstance(value, str):
                    value.encode("cp1252")  # raises for a character outside the code page


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make-sample-db.py OUTPUT.sqlite\n")
        return 2
    out = argv[1]
    folder = os.path.dirname(os.path.abspath(out))
    os.makedirs(folder, exist_ok=True)
    build(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
