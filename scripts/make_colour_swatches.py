#!/usr/bin/env python3
"""Draws docs/colour_swatches.png: the 31 special colours as swatches.

The sheet is 8 x 4 tiles of 48 x 48 pixels. Tile i (counted left to right, then
top to bottom) is filled with special colour i and labelled with i in black or
white, whichever reads better; the 32nd tile shows the transparent colour with a
grey frame. At tile size 48 (PAK48) the reference colour_swatches.i names the
swatch of colour i. Standard library only; run from anywhere.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import TRANSPARENT, write_sheet

TILE = 48
COLUMNS = 8
ROWS = 4
BLACK = 0x000000
WHITE = 0xFFFFFF
FRAME = 0x808080

# Index i is coded 0x8000 + i in a pak file.
SPECIAL_COLOURS = [
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
]

# Digits 3 pixels wide and 5 high, one string per row.
DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["###", "..#", "###", "#..", "###"],
    "3": ["###", "..#", "###", "..#", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "###", "..#", "###"],
    "6": ["###", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", "..#", "..#", "..#"],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "###"],
}
SCALE = 2


def label_colour(rgb):
    r, g, b = rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF
    return BLACK if 299 * r + 587 * g + 114 * b > 128000 else WHITE


def draw_label(tile, text, colour):
    x0, y0 = 4, 4
    for k, ch in enumerate(text):
        for dy, row in enumerate(DIGITS[ch]):
            for dx, mark in enumerate(row):
                if mark != "#":
                    continue
                for sy in range(SCALE):
                    for sx in range(SCALE):
                        x = x0 + k * 4 * SCALE + dx * SCALE + sx
                        y = y0 + dy * SCALE + sy
                        tile[y * TILE + x] = colour


def swatch(index):
    if index < len(SPECIAL_COLOURS):
        colour = SPECIAL_COLOURS[index]
        tile = [colour] * (TILE * TILE)
        draw_label(tile, str(index), label_colour(colour))
        return tile
    tile = [TRANSPARENT] * (TILE * TILE)
    for i in range(TILE):
        for x, y in ((i, 0), (i, TILE - 1), (0, i), (TILE - 1, i)):
            tile[y * TILE + x] = FRAME
    return tile


def main():
    docs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
    os.makedirs(docs, exist_ok=True)
    tiles = [swatch(i) for i in range(COLUMNS * ROWS)]
    write_sheet(os.path.join(docs, "colour_swatches.png"),
                [tiles[r * COLUMNS:(r + 1) * COLUMNS] for r in range(ROWS)], TILE)


if __name__ == "__main__":
    main()
