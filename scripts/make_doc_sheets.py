#!/usr/bin/env python3
"""Draws the small image sheets used by the example definitions of docs/definitions.md.

Every sheet is a grid of 64 x 64 tiles on the transparent colour. Each tile holds a
flat diamond (the ground a tile covers) with a box on it; the box's colour tells the
sheets apart, its height grows with the column and its shade with the row, so that
every tile of a sheet is a different image. Writes docs/examples/<name>.png;
standard library only; run from anywhere.
"""

import os
import struct
import zlib

TILE = 64
TRANSPARENT = 0xE7FFFF

# name: (rows, columns, colour of the boxes)
SHEETS = {
    "bus": (1, 4, 0xC03028),
    "road": (1, 6, 0x707880),
    "wire": (1, 4, 0x583820),
    "bridge": (2, 10, 0x906840),
    "tunnel": (2, 4, 0x606860),
    "crossing": (1, 4, 0xD0C040),
    "signal": (1, 4, 0x30A030),
    "house": (1, 2, 0xB06048),
    "mine": (1, 1, 0x585048),
    "tree": (1, 5, 0x307828),
    "rock": (1, 1, 0x8C8C84),
    "ground": (1, 2, 0x68A048),
    "car": (1, 8, 0x2858B8),
    "walker": (1, 8, 0xA848A0),
    "menu": (1, 3, 0x486890),
}


def shade(colour, factor):
    r, g, b = colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF
    return (min(255, int(r * factor)) << 16) | (min(255, int(g * factor)) << 8) | min(255, int(b * factor))


def tile_pixels(row, column, colour):
    px = [TRANSPARENT] * (TILE * TILE)
    ground = 0x9C9C7C
    half = TILE // 2
    # The diamond of the tile's ground, in its lower half.
    for y in range(half, TILE):
        dy = abs(y - (half + TILE // 4))
        reach = (TILE // 4 - dy) * 2
        for x in range(half - reach, half + reach):
            px[y * TILE + x] = ground
    # A box standing on it.
    body = shade(colour, 1.0 - 0.25 * row)
    side = shade(body, 0.75)
    top = TILE - TILE // 4 - 4
    height = 8 + 4 * column
    for y in range(max(2, top - height), top + 4):
        for x in range(half - 10, half + 10):
            px[y * TILE + x] = body if x < half else side
    return px


def write_png(path, rows, columns, colour):
    width, height = columns * TILE, rows * TILE
    tiles = [[tile_pixels(r, c, colour) for c in range(columns)] for r in range(rows)]
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        r, ty = divmod(y, TILE)
        for x in range(width):
            c, tx = divmod(x, TILE)
            p = tiles[r][c][ty * TILE + tx]
            raw += bytes((p >> 16, (p >> 8) & 0xFF, p & 0xFF))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "examples")
    os.makedirs(out, exist_ok=True)
    for name, (rows, columns, colour) in SHEETS.items():
        write_png(os.path.join(out, name + ".png"), rows, columns, colour)


if __name__ == "__main__":
    main()
