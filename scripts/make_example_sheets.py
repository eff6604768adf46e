#!/usr/bin/env python3
"""Draws the image sheet of the example skins (examples/skins.png).

The sheet has two rows of four 64 x 64 tiles on the transparent colour. Row 0
holds the menu skin: a window panel, a button, the same button pressed and an
arrow. Row 1 holds the smoke: four puffs growing as they rise. Only the Python
standard library is used; run from anywhere, the sheet is written next to
skins.dat.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import TILE, TRANSPARENT, write_sheet


def blank():
    return [TRANSPARENT] * (TILE * TILE)


def fill_rect(tile, left, top, right, bottom, colour):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            tile[y * TILE + x] = colour


def panel():
    """A grey window panel with a light top-left and a dark bottom-right edge."""
    tile = blank()
    fill_rect(tile, 2, 2, 61, 61, 0xB8B8B8)
    fill_rect(tile, 2, 2, 61, 3, 0xF0F0F0)
    fill_rect(tile, 2, 2, 3, 61, 0xF0F0F0)
    fill_rect(tile, 2, 60, 61, 61, 0x505050)
    fill_rect(tile, 60, 2, 61, 61, 0x505050)
    return tile


def button(pressed):
    """A button; pressed, its light and dark edges swap and its face darkens."""
    tile = blank()
    light, dark = (0x505050, 0xF0F0F0) if pressed else (0xF0F0F0, 0x505050)
    fill_rect(tile, 4, 20, 59, 43, 0x9098A8 if pressed else 0xA8B0C0)
    fill_rect(tile, 4, 20, 59, 21, light)
    fill_rect(tile, 4, 20, 5, 43, light)
    fill_rect(tile, 4, 42, 59, 43, dark)
    fill_rect(tile, 58, 20, 59, 43, dark)
    return tile


def arrow():
    """A triangle pointing right, in the first special colour (a company colour)."""
    tile = blank()
    for y in range(16, 48):
        reach = 16 - abs(y - 31.5)
        for x in range(20, 20 + int(reach * 1.5)):
            tile[y * TILE + x] = 0x244B67
    return tile


def puff(radius):
    """A round grey puff, lighter towards its top left, at the bottom of the tile."""
    tile = blank()
    cx, cy = 31.5, TILE - 1 - radius
    for y in range(TILE):
        for x in range(TILE):
            d = math.hypot(x - cx, y - cy)
            if d <= radius:
                shade = 0.5 + 0.5 * ((cx - x) + (cy - y)) / (2 * radius + 1)
                grey = int(140 + 90 * max(0.0, min(1.0, shade)))
                tile[y * TILE + x] = grey << 16 | grey << 8 | grey
    return tile


def main():
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    menu = [panel(), button(False), button(True), arrow()]
    smoke = [puff(r) for r in (6, 10, 14, 18)]
    write_sheet(os.path.join(examples, "skins.png"), [menu, smoke])


if __name__ == "__main__":
    main()
