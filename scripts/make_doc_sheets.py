#!/usr/bin/env python3
"""Draws the small image sheets used by the example definitions of docs/definitions.md.

Every sheet is a grid of 64 x 64 tiles on the transparent colour. Each tile holds a
flat diamond (the ground a tile covers) with a box on it; the box's colour tells the
sheets apart, its height grows with the column and its shade with the row, so that
every tile of a sheet is a different image. Writes docs/examples/<name>.png;
standard library only; run from anywhere.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import TILE, TRANSPARENT, write_sheet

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


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "examples")
    os.makedirs(out, exist_ok=True)
    for name, (rows, columns, colour) in SHEETS.items():
        tiles = [[tile_pixels(r, c, colour) for c in range(columns)] for r in range(rows)]
        write_sheet(os.path.join(out, name + ".png"), tiles)


if __name__ == "__main__":
    main()
