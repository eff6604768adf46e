#!/usr/bin/env python3
"""Draws the image sheets of the example scenery and town life
(examples/trees.png, examples/groundobjs.png, examples/ground.png,
examples/citycars.png, examples/pedestrians.png).

Tiles are 64 x 64 on the transparent colour, in the diamond view of the way
sheets (make_way_sheets.py), drawn with the helpers of sheetlib.py. Run from
anywhere; the sheets are written next to the definition files. The layout of
each sheet is described with its function below and matches the references in
the .dat files.
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import CENTRE, TILE, Tile, write_sheet

DIRECTIONS = ["s", "w", "sw", "se", "n", "e", "ne", "nw"]
# Screen heading of each direction in the diamond view: north points up and
# right, east down and right, south down and left, west up and left.
HEADING = {"n": (2, -1), "e": (2, 1), "s": (-2, 1), "w": (-2, -1),
           "ne": (1, 0), "se": (0, 1), "sw": (-1, 0), "nw": (0, -1)}

SNOW = 0xF0F4FA


def unit(direction):
    x, y = HEADING[direction]
    n = math.hypot(x, y)
    return x / n, y / n


def disc(t, cx, cy, rx, ry, colour):
    for y in range(int(cy - ry), int(cy + ry) + 1):
        for x in range(int(cx - rx), int(cx + rx) + 1):
            if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                t.dot(x, y, colour)


def diamond(t, colour, edge=None):
    """Fills the ground diamond of the tile; `edge` draws its rim in another colour."""
    cx, cy = CENTRE
    for y in range(TILE // 2, TILE):
        half = TILE // 2 - abs(y - cy) * 2
        for x in range(cx - half, cx + half):
            on_rim = abs(abs(y - cy) * 2 + abs(x - cx + 0.5) - TILE // 2) < 2
            t.dot(x, y, edge if edge is not None and on_rim else colour)


# --- trees -----------------------------------------------------------------

TRUNK = 0x6B4423
LEAVES = 0x2E7D32
BARE = 0x8D6E63


def tree(stage, winter):
    """A tree growing with the stage (0 sapling to 4 full grown); in winter the
    crown is bare twigs with snow on top."""
    t = Tile()
    cx, base = CENTRE[0], 52
    height = 10 + stage * 9
    t.line((cx, base), (cx, base - height), TRUNK, 2 + stage // 2)
    r = 4 + stage * 3
    crown_y = base - height
    if winter:
        disc(t, cx, crown_y, r, r * 0.9, BARE)
        disc(t, cx, crown_y - r * 0.5, r * 0.8, r * 0.35, SNOW)
    else:
        disc(t, cx, crown_y, r, r * 0.9, LEAVES)
    return t


def tree_sheet(path):
    """Row 0: the five stages in summer; row 1: the same in winter."""
    write_sheet(path, [[tree(stage, winter) for stage in range(5)] for winter in (False, True)])


# --- ground objects ----------------------------------------------------------

STONE = 0x8A8A8A
STONE_DARK = 0x5E5E5E
SWAN = 0xF5F5F5
BEAK = 0xFF8F00


def boulders(variant, winter):
    """Two or three stones on the ground, snow-capped in winter."""
    t = Tile()
    spots = [(24, 48, 8), (40, 50, 6)] if variant == 0 else [(22, 50, 5), (34, 46, 9), (44, 52, 4)]
    for x, y, r in spots:
        disc(t, x, y, r, r * 0.7, STONE_DARK)
        disc(t, x - 1, y - 1, r - 1, (r - 1) * 0.7, STONE)
        if winter:
            disc(t, x - 1, y - r * 0.4, r * 0.7, r * 0.25, SNOW)
    return t


def swan(direction):
    """A swimming swan heading along the direction: body, neck and beak."""
    t = Tile()
    ux, uy = unit(direction)
    cx, cy = CENTRE
    for s in range(-6, 7):
        disc(t, cx + ux * s, cy + uy * s * 0.5, 4, 3, SWAN)
    hx, hy = cx + ux * 7, cy + uy * 3.5 - 9
    t.line((cx + ux * 5, cy + uy * 2.5), (hx, hy), SWAN, 2)
    t.line((hx, hy), (hx + ux * 3, hy + uy * 1.5), BEAK, 2)
    return t


def groundobj_sheet(path):
    """Row 0: boulder sets 0 and 1 in summer, then both in winter.
    Row 1: the swan in the eight directions s, w, sw, se, n, e, ne, nw."""
    write_sheet(path, [[boulders(0, False), boulders(1, False), boulders(0, True), boulders(1, True)],
                     [swan(d) for d in DIRECTIONS]])


# --- ground ----------------------------------------------------------------

GRASS = [0x558B2F, 0x689F38]
SAND = [0xD7C07A, 0xCBB26A, 0xE0CC8E]


def ground_sheet(path):
    """Row 0: two meadow tiles; row 1: three sand tiles with a darker rim."""
    rows = []
    for colours, edge in ((GRASS, None), (SAND, 0xA08850)):
        row = []
        for colour in colours:
            t = Tile()
            diamond(t, colour, edge)
            row.append(t)
        rows.append(row)
    write_sheet(path, rows)


# --- town life -------------------------------------------------------------

def car(direction, paint):
    """A small car seen heading along the direction: body, darker roof and a
    light at its front."""
    t = Tile()
    ux, uy = unit(direction)
    cx, cy = CENTRE
    for s in range(-8, 9):
        disc(t, cx + ux * s, cy + uy * s * 0.5, 4, 3, paint)
    roof = ((paint >> 1) & 0x7F7F7F)
    for s in range(-3, 3):
        disc(t, cx + ux * s, cy + uy * s * 0.5 - 3, 3, 2, roof)
    disc(t, cx + ux * 8, cy + uy * 4, 1.5, 1.5, 0xFFF176)
    return t


def pedestrian(direction, coat):
    """A walker: legs, coat, head, and an arm swung towards the heading."""
    t = Tile()
    ux, uy = unit(direction)
    cx, cy = CENTRE
    t.line((cx - 1, cy), (cx - 1 - ux, cy - 6), 0x37474F, 1)
    t.line((cx + 1, cy), (cx + 1 + ux, cy - 6), 0x37474F, 1)
    t.box(cx - 2, cy - 13, cx + 2, cy - 6, coat)
    t.line((cx, cy - 12), (cx + ux * 4, cy - 8 + uy * 2), coat, 1)
    disc(t, cx, cy - 16, 2.5, 2.5, 0xF2C79B)
    return t


def citycar_sheet(path):
    """One row: the car in the eight directions s, w, sw, se, n, e, ne, nw."""
    write_sheet(path, [[car(d, 0xC62828) for d in DIRECTIONS]])


def pedestrian_sheet(path):
    """One row: the walker in the eight directions s, w, sw, se, n, e, ne, nw."""
    write_sheet(path, [[pedestrian(d, 0x1565C0) for d in DIRECTIONS]])


if __name__ == "__main__":
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    tree_sheet(os.path.join(examples, "trees.png"))
    groundobj_sheet(os.path.join(examples, "groundobjs.png"))
    ground_sheet(os.path.join(examples, "ground.png"))
    citycar_sheet(os.path.join(examples, "citycars.png"))
    pedestrian_sheet(os.path.join(examples, "pedestrians.png"))
