#!/usr/bin/env python3
"""Draws the image sheets of the example vehicles (examples/bus.png, examples/wagon.png).

Each 64 x 64 tile shows a vehicle body seen along one direction, on the transparent
colour. The bus sheet has one row of four directions (s, w, sw, se). The wagon sheet has
three rows of eight directions (s, w, sw, se, n, e, ne, nw): empty, loaded with coal,
loaded with gravel. Run from anywhere; the sheets are written next to vehicles.dat.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import TILE, TRANSPARENT, write_sheet
DIRECTIONS = ["s", "w", "sw", "se", "n", "e", "ne", "nw"]
# Screen axis along which a vehicle facing each direction lies.
AXES = {
    "s": (0, 1), "n": (0, 1),
    "w": (1, 0), "e": (1, 0),
    "sw": (1, 1), "ne": (1, 1),
    "se": (1, -1), "nw": (1, -1),
}


def body_tile(direction, half_length, half_width, body, trim, load=None):
    """One tile: a rectangle along the direction's axis with a darker rim and an
    optional load colour inside."""
    ax, ay = AXES[direction]
    norm = math.hypot(ax, ay)
    ux, uy = ax / norm, ay / norm
    vx, vy = -uy, ux
    centre = (TILE - 1) / 2
    pixels = []
    for y in range(TILE):
        for x in range(TILE):
            dx, dy = x - centre, y - centre
            along = abs(dx * ux + dy * uy)
            across = abs(dx * vx + dy * vy)
            if along > half_length or across > half_width:
                pixels.append(TRANSPARENT)
            elif along > half_length - 2 or across > half_width - 2:
                pixels.append(trim)
            elif load is not None and along <= half_length - 4 and across <= half_width - 4:
                pixels.append(load)
            else:
                pixels.append(body)
    return pixels


def main():
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    # Bus: a yellow body with a dark blue rim (0x244B67 is the first special colour).
    bus = [body_tile(d, 24, 9, 0xE8C020, 0x244B67) for d in DIRECTIONS[:4]]
    write_sheet(os.path.join(examples, "bus.png"), [bus])
    # Wagon: a brown body, empty, then loaded with coal and with gravel.
    wagon_rows = [
        [body_tile(d, 18, 8, 0x8A5A30, 0x4D4D4D, load) for d in DIRECTIONS]
        for load in (None, 0x202020, 0xA8A090)
    ]
    write_sheet(os.path.join(examples, "wagon.png"), wagon_rows)


if __name__ == "__main__":
    main()
