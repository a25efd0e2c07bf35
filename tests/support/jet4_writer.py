#!/usr/bin/env python3
"""Writes small Jet 4 (or Jet 3) database files (the earlier program's db.mdb
format) for the import tests and benchmarks.

    jet4_writer.py OUT.mdb < description.json
    jet4_writer.py --sample SUBSCRIBERS SERVICES OUT.mdb

The description is {"tables": [TABLE, ...]} (with "jet3": CODEPAGE for a Jet 3
file whose texts are in that Python code page, e.g. "cp1256"), each TABLE
    {"name": "Moshtarak", "autonumber": 7,
     "columns": [{"name": "ID", "type": "long", "auto": true},
                 {"name": "Name", "type": "text", "size": 20}, ...],
     "rows": [[1, "name", null, ...], ...],
     "deleted": [[...], ...], "moved": [1, ...]}
with column types long, int, bool, text (size in characters), binary (its
value a text, stored as the bytes a text column would hold) and ole (always
null). What is written is what the engine itself writes:
- "rows" are written in order;
- "deleted" rows are written after them, their slots flagged 0xC000, as the
  engine leaves a deleted row until the file is compacted;
- "moved" names rows (their index in "rows") that grew and were moved to
  another page: the row's slot keeps a pointer (flag 0x4000: the new place's
  row pointer, then the row's old bytes), and the row lies on a data page
  after the table's others, its slot flagged 0x8000 alone;
- "autonumber" is the table definition's autonumber field, which holds the
  last value the engine gave (not the next one).

What is written, page by page (4096 bytes each): the header page (page 0), the
catalog MSysObjects (its definition on page 2, as every Jet reader expects),
then for each table its definition page, one page holding the table's two
page-usage maps (type 0: a start page and a bitmap), and its data pages with
their row offset tables, rows stored from the end of the page. Texts are
stored as Jet 4's compressed UCS-2 where that is shorter, else plain UCS-2.
No indexes are written. Page 1 is left as an empty data page.
"""
import json
import random
import struct
import sys

PAGE = 4096
DATA_HEADER = 14  # type, 1, free space, definition page, 4 unknown bytes, row count
ROW_COUNT = 12  # where a data page holds its number of rows
JET3 = None  # the code page of a Jet 3 file's texts; None: Jet 4
MAX_ROWS_PER_PAGE = 255


def use_jet3(codepage):
    """Jet 3: 2048-byte pages, no unknown bytes on data pages, one-byte row
    fields, texts in a code page."""
    global PAGE, DATA_HEADER, ROW_COUNT, JET3
    PAGE, DATA_HEADER, ROW_COUNT, JET3 = 2048, 10, 8, codepage

TYPES = {"bool": (0x01, 0), "int": (0x03, 2), "long": (0x04, 4), "text": (0x0A, None),
         "binary": (0x09, None), "ole": (0x0B, None)}  # OLE: always written null


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray(data)
    i = j = 0
    for n in range(len(out)):
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out[n] ^= state[(state[i] + state[j]) % 256]
    return bytes(out)


def encode_text(text):
    if JET3:
        return text.encode(JET3)
    return encode_ucs2(text)


def encode_ucs2(text):
    """Compressed UCS-2 (0xff 0xfe, one byte per character below U+0100, a 0x00
    byte switching to and from two-byte characters) when that is shorter."""
    plain = text.encode("utf-16-le")
    if any((ord(c) & 0xFF) == 0 or ord(c) > 0xFFFF for c in text):
        return plain
    out = bytearray(b"\xff\xfe")
    compressed = True
    for c in text:
        narrow = ord(c) < 0x100
        if narrow != compressed:
            out.append(0)
            compressed = narrow
        out += bytes([ord(c)]) if narrow else c.encode("utf-16-le")
    return bytes(out) if len(out) < len(plain) else plain


class Table:
    def __init__(self, definition, system=False):
        self.name = definition["name"]
        self.system = system
        self.autonumber = definition.get("autonumber", 0)
        self.columns = []
        fixed_offset = var_number = 0
        for number, column in enumerate(definition["columns"]):
            kind, size = TYPES[column["type"]]
            fixed = size is not None
            entry = dict(column, number=number, kind=kind, fixed=fixed)
            if fixed:
                entry["offset"], entry["size"] = fixed_offset, size
                fixed_offset += size
            else:
                entry["var"] = var_number
                wide = 2 if column["type"] == "text" and not JET3 else 1
                entry["size"] = wide * column.get("size", 0)
                var_number += 1
            self.columns.append(entry)
        self.fixed_size = fixed_offset
        self.var_count = var_number
        self.rows = [self.row(values) for values in definition.get("rows", [])]
        self.deleted = [self.row(values) for values in definition.get("deleted", [])]
        self.moved = set(definition.get("moved", []))
        if any(not 0 <= i < len(self.rows) for i in self.moved):
            raise ValueError("%s: a moved row that is not among its rows" % self.name)

    def row(self, values):
        """One row as Jet 4 stores it: column count, fixed columns, variable
        columns, end of data, variable offsets (last first), their count and
        the null mask (a set bit: not null; for Yes/No columns, the value)."""
        if len(values) != len(self.columns):
            raise ValueError("%s: row %r has %d values" % (self.name, values, len(values)))
        fixed = bytearray(self.fixed_size)
        variable = [b""] * self.var_count
        present = [False] * len(self.columns)
        for column, value in zip(self.columns, values):
            if column["type"] == "bool":
                present[column["number"]] = bool(value)
            elif value is not None and column["type"] != "ole":
                present[column["number"]] = True
                if column["type"] in ("text", "binary"):
                    variable[column["var"]] = encode_text(value)
                else:
                    fmt = "<i" if column["type"] == "long" else "<h"
                    fixed[column["offset"] : column["offset"] + column["size"]] = struct.pack(fmt, value)
        field = "<B" if JET3 else "<H"  # Jet 3: one byte (rows under 256 bytes here)
        out = bytearray(struct.pack(field, len(self.columns))) + fixed
        offsets = []
        for data in variable:
            offsets.append(len(out))
            out += data
        if self.var_count:
            if JET3 and len(out) + self.var_count + 2 + len(self.columns) // 8 >= 256:
                raise ValueError("%s: a Jet 3 row of 256 bytes or more" % self.name)
            out += struct.pack(field, len(out))
            for offset in reversed(offsets):
                out += struct.pack(field, offset)
            out += struct.pack(field, self.var_count)
        mask = bytearray((len(self.columns) + 7) // 8)
        for number, bit in enumerate(present):
            if bit:
                mask[number // 8] |= 1 << (number % 8)
        return bytes(out + mask)


DELETED, POINTER, MOVED = 0xC000, 0x4000, 0x8000  # row slot flags


def pack(items):
    """Packs (bytes, flag) slots into pages: a list of slot lists."""
    pages, current, used = [], [], DATA_HEADER
    for item in items:
        needed = len(item[0]) + 2
        if DATA_HEADER + needed > PAGE:
            raise ValueError("row of %d bytes does not fit a page" % len(item[0]))
        if current and (used + needed > PAGE or len(current) == MAX_ROWS_PER_PAGE):
            pages.append(current)
            current, used = [], DATA_HEADER
        current.append(item)
        used += needed
    if current:
        pages.append(current)
    return pages


def data_page(definition_page, slots):
    """One data page: its slots' rows stored from the end of the page."""
    page = bytearray(PAGE)
    page[0:2] = b"\x01\x01"
    end = PAGE
    for i, (row, flag) in enumerate(slots):
        start = end - len(row)
        page[start:end] = row
        struct.pack_into("<H", page, DATA_HEADER + 2 * i, start | flag)
        end = start
    free = end - DATA_HEADER - 2 * len(slots)
    struct.pack_into("<HI", page, 2, free, definition_page)
    struct.pack_into("<H", page, ROW_COUNT, len(slots))
    return bytes(page)


def data_pages(definition_page, first_page, table):
    """The table's data pages from first_page on: its rows (a moved row's
    pointer in its place), its deleted rows, then the pages of its moved
    rows."""
    items = [[b"\0\0\0\0" + row, POINTER] if i in table.moved else [row, 0]
             for i, row in enumerate(table.rows)]
    items += [[row, DELETED] for row in table.deleted]
    pages = pack(items)
    moved = pack([[table.rows[i], MOVED] for i in sorted(table.moved)])
    places = [(first_page + len(pages) + p, s) for p, slots in enumerate(moved)
              for s in range(len(slots))]
    pointers = iter(places)
    for slots in pages:
        for item in slots:
            if item[1] == POINTER:
                page, slot = next(pointers)
                item[0] = struct.pack("<I", page << 8 | slot) + item[0][4:]
    return [data_page(definition_page, slots) for slots in pages + moved]


def usage_map(first, count):
    bitmap = bytearray((count + 7) // 8)
    for i in range(count):
        bitmap[i // 8] |= 1 << (i % 8)
    return bytes(struct.pack("<BI", 0, first) + bitmap)


def map_page(maps):
    page = bytearray(PAGE)
    page[0:2] = b"\x01\x01"
    end = PAGE
    for i, data in enumerate(maps):
        start = end - len(data)
        if start < DATA_HEADER + 2 * len(maps):
            raise ValueError("page usage map too large")
        page[start:end] = data
        struct.pack_into("<H", page, DATA_HEADER + 2 * i, start)
        end = start
    struct.pack_into("<H", page, 2, end - DATA_HEADER - 2 * len(maps))
    struct.pack_into("<H", page, ROW_COUNT, len(maps))
    return bytes(page)


def definition_page(table, map_page_number):
    """The table definition: counts, the autonumber counter, the usage maps'
    row pointers, a fixed-size entry per column, then the column names."""
    columns = bytearray()
    for c in table.columns:
        flags = (0x01 if c["fixed"] else 0x02) | (0x04 if c.get("auto") else 0)
        text = c["type"] == "text"
        if JET3:  # 18 bytes a column; the text columns' code page
            columns += struct.pack(
                "<BHHHHHHBHH", c["kind"], c["number"], c.get("var", 0), c["number"],
                0x409 if text else 0, 1256 if text else 0, 0, flags, c.get("offset", 0), c["size"])
        else:  # 25 bytes a column
            columns += struct.pack(
                "<BIHHHHHBBIHH", c["kind"], 0, c["number"], c.get("var", 0), c["number"],
                0x409 if text else 0, 0, flags, 0x01 if text else 0, 0, c.get("offset", 0), c["size"])
    names = bytearray()
    for c in table.columns:
        name = c["name"].encode(JET3) if JET3 else c["name"].encode("utf-16-le")
        names += struct.pack("<B" if JET3 else "<H", len(name)) + name
    body = columns + names + b"\xff\xff"
    page = bytearray(PAGE)
    page[0:2] = b"\x02\x01"
    kind = 0x53 if table.system else 0x4E
    counts = (len(table.columns), table.var_count, len(table.columns), 0, 0,
              map_page_number << 8, (map_page_number << 8) | 1)
    if JET3:
        start = 43
        head = struct.pack("<IIIBHHHIIII", start - 8 + len(body), len(table.rows),
                           table.autonumber, kind, *counts)
        page[2:4] = b"VC"
    else:
        start = 63
        head = struct.pack(
            "<IIIIB3sI8sBHHHIIII", start - 8 + len(body), 0, len(table.rows), table.autonumber,
            1 if table.autonumber else 0, b"", 0, b"", kind, *counts)
        struct.pack_into("<H", page, 2, PAGE - start - len(body) - 8)
    page[8 : 8 + len(head)] = head
    page[start : start + len(body)] = body
    return bytes(page)


def header_page():
    page = bytearray(PAGE)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = b"Standard Jet DB\x00"
    page[0x14] = 0x00 if JET3 else 0x01
    size = 126 if JET3 else 128
    clear = bytearray(size)  # from 0x18: no password, no encryption key
    struct.pack_into("<H", clear, 0x3C - 0x18, 1256)  # code page
    struct.pack_into("<H", clear, (0x3A if JET3 else 0x6E) - 0x18, 0x409)  # sort order
    page[0x18 : 0x18 + size] = rc4(struct.pack("<I", 0x6B39DAC7), bytes(clear))
    return bytes(page)


CATALOG_COLUMNS = [
    {"name": "Id", "type": "long"},
    {"name": "ParentId", "type": "long"},
    {"name": "Name", "type": "text", "size": 128},
    {"name": "Type", "type": "int"},
    {"name": "Flags", "type": "long"},
    {"name": "LvProp", "type": "ole"},
]


def write(path, tables):
    tables = [Table(t) for t in tables]
    # Page numbers: 0 header, 1 empty, 2 catalog definition, 3 its maps, 4.. its data.
    layout = []  # (table, definition page, map page, first data page, data pages)
    next_page = 4 + 1  # the catalog holds few rows: one data page
    for table in tables:
        pages = data_pages(next_page, next_page + 2, table)
        layout.append((table, next_page, next_page + 1, next_page + 2, pages))
        next_page += 2 + len(pages)
    catalog_rows = [[t[1], 0x0F000001, t[0].name, 1, 0, None] for t in layout]
    catalog = Table({"name": "MSysObjects", "columns": CATALOG_COLUMNS, "rows": catalog_rows}, True)
    catalog_pages = data_pages(2, 4, catalog)
    if len(catalog_pages) != 1:
        raise ValueError("too many tables")
    out = [header_page(), map_page([]), definition_page(catalog, 3),
           map_page([usage_map(4, 1), usage_map(4, 0)]), catalog_pages[0]]
    for table, definition, maps, first, pages in layout:
        out += [definition_page(table, maps), map_page([usage_map(first, len(pages)), usage_map(first, 0)])]
        out += pages
    with open(path, "wb") as f:
        for page in out:
            f.write(page)


def sample(subscribers, services, seed=1):
    """The three tables of an agency with realistic Persian values."""
    r = random.Random(seed)
    first = ["علی", "محمد", "حسین", "رضا", "مهدی", "پرویز", "بهرام", "کاوه", "ژیان", "فرهاد"]
    last = ["احمدی", "محمدی", "حسینی", "رضایی", "پورمحمد", "چراغی", "ژاله\u200cوند", "گلستانی"]
    streets = ["خیابان آزادی", "خیابان انقلاب", "میدان ونک", "بلوار کشاورز", "خیابان شریعتی"]
    name = lambda: r.choice(first) + " " + r.choice(last)
    drivers = [[i, "راننده %d" % i, "021%07d" % i, "0912%07d" % i, r.choice(streets), "پژو ۴۰۵",
                "1400/01/%02d" % (i % 28 + 1), i % 3 == 0] for i in range(1, 41)]
    moshtarak = [[i, name(), "021%07d" % r.randrange(10**7), "%s پلاک %d" % (r.choice(streets), i)]
                 for i in range(1, subscribers + 1)]
    service = [[i, str(r.randrange(1, subscribers + 1)), drivers[r.randrange(40)][1],
                "14%02d/%02d/%02d" % (r.randrange(10), r.randrange(1, 13), r.randrange(1, 30)),
                "%02d:%02d" % (r.randrange(24), r.randrange(60)),
                None if i % 50 == 0 else "%02d:%02d" % (r.randrange(24), r.randrange(60))]
               for i in range(1, services + 1)]
    return [
        {"name": "Moshtarak", "autonumber": subscribers, "rows": moshtarak,
         "columns": [{"name": "ID", "type": "long", "auto": True}, {"name": "Name", "type": "text", "size": 20},
                     {"name": "Tel", "type": "text", "size": 20}, {"name": "Address", "type": "text", "size": 80}]},
        {"name": "Driver", "autonumber": 40, "rows": drivers,
         "columns": [{"name": "ID", "type": "long", "auto": True}, {"name": "Name", "type": "text", "size": 20},
                     {"name": "HomeTel", "type": "text", "size": 20}, {"name": "Mobile", "type": "text", "size": 20},
                     {"name": "Address", "type": "text", "size": 80}, {"name": "Car", "type": "text", "size": 80},
                     {"name": "Date", "type": "text", "size": 10}, {"name": "Vaziyat", "type": "bool"}]},
        {"name": "Service", "autonumber": services, "rows": service,
         "columns": [{"name": "ServiceID", "type": "long", "auto": True},
                     {"name": "MoshtarakCode", "type": "text", "size": 10},
                     {"name": "DriverName", "type": "text", "size": 20},
                     {"name": "ServiceDate", "type": "text", "size": 10},
                     {"name": "GetTime", "type": "text", "size": 10},
                     {"name": "BackTime", "type": "text", "size": 10}]},
    ]


def main(argv):
    if len(argv) == 5 and argv[1] == "--sample":
        write(argv[4], sample(int(argv[2]), int(argv[3])))
    elif len(argv) == 2:
        description = json.load(sys.stdin)
        if description.get("jet3"):
            use_jet3(description["jet3"])
        write(argv[1], description["tables"])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
