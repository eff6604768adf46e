#!/usr/bin/env python3
"""Makes the hostile inputs of the hostile tests and of `make hostile`.

Each kind writes small files whose cost to the program is large: a pak file
of deeply nested nodes, definitions with hundreds of thousands of keys,
PNG sheets of a few kilobytes that claim hundreds of megabytes of pixels, a
library of many objects for interrupting EXTRACT. Nothing large is kept in
the repository; everything is made where the test or the report runs.

    make_input.py deep-pak OUT.pak LEVELS
    make_input.py keys OUT.dat COUNT [--shared-prefix]
    make_input.py sheet OUT.png WIDTH HEIGHT [--interlaced] [--pattern checker|opaque]
    make_input.py sheets-dat OUT.dat SHEET...
    make_input.py library OUT.pak COUNT [NAME]
"""

import struct
import sys
import zlib

HEADER = b"Ferrovane object file\nCompiled with Pakforge 0.1.3exp\n\x1a" + struct.pack("<I", 1003)
# The colour the program takes for transparent, and black.
TRANSPARENT = bytes([0xE7, 0xFF, 0xFF])
BLACK = bytes([0, 0, 0])


def node(kind, children, data=b""):
    head = kind.encode().ljust(4, b"\0")
    if len(data) < 0xFFFF:
        return head + struct.pack("<HH", children, len(data)) + data
    return head + struct.pack("<HHI", children, 0xFFFF, len(data)) + data


def text(s):
    return node("TEXT", 0, s.encode() + b"\0")


def deep_pak(path, levels):
    # One GOOD node inside the next, `levels` deep, ending in a TEXT leaf.
    with open(path, "wb") as f:
        f.write(HEADER)
        f.write(node("ROOT", 1))
        one = node("GOOD", 1)
        for _ in range(levels // 4096):
            f.write(one * 4096)
        f.write(one * (levels % 4096))
        f.write(text("deep"))


def keys(path, count, shared_prefix):
    prefix = "sharedprefix1234" if shared_prefix else ""
    with open(path, "w") as f:
        f.write("obj=good\nname=Keys\n")
        for i in range(count):
            f.write("%sk%d=%d\n" % (prefix, i, i))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


# Adam7: first column, first row, column step, row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def sheet(path, width, height, interlaced, pattern):
    """A one-bit palette sheet: transparent and black, as a checkerboard
    (the most words per pixel once encoded) or all black."""
    ihdr = struct.pack(">IIBBBBB", width, height, 1, 3, 0, 0, 1 if interlaced else 0)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    z = zlib.compressobj(9)
    out = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", ihdr), chunk(b"PLTE", TRANSPARENT + BLACK)]
    idat = []
    for x0, y0, dx, dy in passes:
        pw = (width - x0 + dx - 1) // dx
        if pw <= 0:
            continue
        row_bytes = (pw + 7) // 8
        rows = {}
        for y in range(y0, height, dy):
            if pattern == "opaque":
                key = 0xFF
            elif dx % 2 == 0:
                key = 0xFF if (x0 + y) % 2 else 0x00
            else:
                key = 0x55 if (x0 + y) % 2 == 0 else 0xAA
            row = rows.get(key)
            if row is None:
                row = rows[key] = b"\0" + bytes([key]) * row_bytes
            data = z.compress(row)
            if data:
                idat.append(data)
    idat.append(z.flush())
    payload = b"".join(idat)
    for i in range(0, len(payload), 1 << 20):
        out.append(chunk(b"IDAT", payload[i:i + (1 << 20)]))
    out.append(chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(b"".join(out))


def sheets_dat(path, sheets):
    # One object whose images come from every sheet in turn.
    with open(path, "w") as f:
        f.write("obj=menu\nname=Sheets\n")
        for i, s in enumerate(sheets):
            name = s[:-4] if s.endswith(".png") else s
            f.write("image[%d]=%s.0\n" % (i, name))


def library(path, count, name):
    goods = b"".join(node("GOOD", 3, b"\0" * 10) + text(name or "good%d" % i) + text("") + text("")
                     for i in range(count))
    with open(path, "wb") as f:
        f.write(HEADER + node("ROOT", count) + goods)


def main(argv):
    kind, out, rest = argv[1], argv[2], argv[3:]
    flags = [a for a in rest if a.startswith("--")]
    args = [a for a in rest if not a.startswith("--")]
    if kind == "deep-pak":
        deep_pak(out, int(args[0]))
    elif kind == "keys":
        keys(out, int(args[0]), "--shared-prefix" in flags)
    elif kind == "sheet":
        pattern = "opaque" if "--pattern=opaque" in flags else "checker"
        sheet(out, int(args[0]), int(args[1]), "--interlaced" in flags, pattern)
    elif kind == "sheets-dat":
        sheets_dat(out, args)
    elif kind == "library":
        library(out, int(args[0]), args[1] if len(args) > 1 else "")
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main(sys.argv)
