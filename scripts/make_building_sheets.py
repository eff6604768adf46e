#!/usr/bin/env python3
"""Draws the image sheets of the example building and factory.

Writes examples/buildings.png and examples/factories.png (64 x 64 tiles, the
transparent colour E7FFFF as background). Only the standard library is used.
Run from the repository root: python3 scripts/make_building_sheets.py

buildings.png, rows 0 to 11 are the twelve tiles of the 2 x 3 warehouse in
tile order; columns: 0, 1 back images of season 0 (animation phases 0, 1),
2, 3 back images of season 1 (snow), 4, 5 front images of seasons 0, 1.
Row 12 holds the cursor (column 0) and the icon (column 1).

factories.png, row 0: tile (0,0), tile (0,1), the chimney top above tile
(0,0); row 1: tiles (1,0), (1,1); row 2: three smoke puffs; row 3: the field
in summer and under snow.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import TRANSPARENT, write_png

T = 64


class Sheet:
    def __init__(self, columns, rows):
        self.w = columns * T
        self.h = rows * T
        self.px = [TRANSPARENT] * (self.w * self.h)

    def put(self, tx, ty, x, y, colour):
        if 0 <= x < T and 0 <= y < T:
            self.px[(ty * T + y) * self.w + tx * T + x] = colour

    def rect(self, tx, ty, x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(tx, ty, x, y, colour)

    def block(self, tx, ty, base, height, left, right, top, half=32):
        """An isometric box standing on the diamond centred at (32, base)."""
        # Walls: left of the centre line uses `left`, right of it `right`.
        for x in range(32 - half, 32 + half):
            dx = x - (32 - half) if x < 32 else (32 + half - 1) - x
            edge = base - half // 2 + dx // 2
            colour = left if x < 32 else right
            for y in range(edge - height, edge + 1):
                self.put(tx, ty, x, y, colour)
        # Roof: the diamond on top of the walls.
        cy = base - half // 2 - height
        for y in range(cy - half // 2, cy + half // 2 + 1):
            for x in range(32 - half, 32 + half):
                if abs(x - 31.5) / half + abs(y - cy) / (half / 2) <= 1.0:
                    self.put(tx, ty, x, y, top)

    def write(self, path):
        write_png(path, self.w, self.h, self.px)


def windows(sheet, tx, ty, base, lit):
    colour = 0xF8E070 if lit else 0x303848
    for x0 in (8, 20, 40, 52):
        dx = x0 if x0 < 32 else 63 - x0
        edge = base - 16 + dx // 2
        sheet.rect(tx, ty, x0, edge - 14, x0 + 4, edge - 8, colour)


def buildings():
    s = Sheet(6, 13)
    walls = [(0xC8A070, 0xA07850), (0xB89068, 0x907048), (0xD0A878, 0xA88058)]
    for tile in range(12):
        left, right = walls[tile % 3]
        for season in (0, 1):
            roof = 0x9A3B2E if season == 0 else 0xF0F4F8
            for phase in (0, 1):
                column = season * 2 + phase
                s.block(column, tile, 56, 24, left, right, roof)
                windows(s, column, tile, 56, lit=phase == 1)
            # A low wall in front of the house, with snow in winter.
            top = 0x8C8C84 if season == 0 else 0xF0F4F8
            s.block(4 + season, tile, 62, 4, 0x787870, 0x606058, top, half=12)
    # Cursor and icon: the house, small.
    s.block(0, 12, 40, 10, 0xC8A070, 0xA07850, 0x9A3B2E, half=16)
    s.block(1, 12, 40, 10, 0xC8A070, 0xA07850, 0x9A3B2E, half=16)
    s.write("examples/buildings.png")


def factories():
    s = Sheet(4, 4)
    for tx, ty in ((0, 0), (1, 0), (0, 1), (1, 1)):
        s.block(tx, ty, 56, 20, 0x8A6A58, 0x6A5040, 0x505860)
    # The chimney: its foot on tile (0,0), its top one tile higher.
    s.rect(0, 0, 28, 4, 36, 30, 0x8A3A2A)
    s.rect(2, 0, 28, 40, 36, 64, 0x8A3A2A)
    s.rect(2, 0, 27, 38, 37, 41, 0x5A2A1A)
    for i, grey in enumerate((0xD8D8D8, 0xB8B8B8, 0x989898)):
        r = 6 + 3 * i
        for y in range(-r, r + 1):
            for x in range(-r, r + 1):
                if x * x + y * y <= r * r:
                    s.put(i, 2, 32 + x, 32 + y, grey)
    for season, (ground, ears) in enumerate(((0x8A7A3A, 0xD8C060), (0xE8ECF0, 0xC8CCD0))):
        s.block(season, 3, 62, 0, ground, ground, ground)
        for row in range(36, 62, 4):
            for x in range(6, 58, 5):
                s.put(season, 3, x, row, ears)
    s.write("examples/factories.png")


if __name__ == "__main__":
    os.makedirs("examples", exist_ok=True)
    buildings()
    factories()
