#!/usr/bin/env python3
"""Draws the image sheets of the example road, catenary and road bridge
(examples/ways.png, examples/way_objects.png, examples/bridges.png).

Tiles are 64 x 64 on the transparent colour, drawn in the usual diamond view:
the ground diamond spans the lower half of a tile, and the four directions
north, east, south and west point at the midpoints of its upper-right,
lower-right, lower-left and upper-left edges. Run from anywhere; the sheets are
written next to the definition files. The layout of each sheet is described
with its function below and matches the references in the .dat files.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import EDGE, CENTRE, Tile, symbol, write_sheet

# The sixteen connection sets in image order: bit 1 north, 2 east, 4 south, 8 west.
CONNECTIONS = [[d for bit, d in ((1, "n"), (2, "e"), (4, "s"), (8, "w")) if i & bit] for i in range(16)]
# Slope and diagonal positions: connection sets 3, 6, 9, 12 (ne, se, nw, sw).
CORNER_SETS = [["n", "e"], ["s", "e"], ["n", "w"], ["s", "w"]]


# --- the road --------------------------------------------------------------

ASPHALT = 0x505050
KERB = 0xA0A0A0
MARKING = 0xFFFFFF
SNOW = 0xF0F4FA


def road(directions, winter, lift=0):
    """A road piece joining the centre to each given edge; `lift` raises the far
    end of the first direction for slopes."""
    t = Tile()
    cx, cy = CENTRE
    ends = []
    for i, d in enumerate(directions):
        ex, ey = EDGE[d]
        ends.append((ex, ey - (lift if i == 0 else 0)))
    if not ends:
        t.box(cx - 5, cy - 3, cx + 5, cy + 3, ASPHALT)
    for e in ends:
        t.line((cx, cy), e, KERB, 11)
    for e in ends:
        t.line((cx, cy), e, ASPHALT, 8)
    for e in ends:
        t.line(((cx + e[0]) / 2, (cy + e[1]) / 2), e, MARKING, 1)
    if winter:
        for e in ends:
            t.line((cx, cy - 5), (e[0], e[1] - 5), SNOW, 2)
    return t


def diagonal(directions, winter):
    """A road cutting the corner between two edges."""
    t = Tile()
    a, b = EDGE[directions[0]], EDGE[directions[1]]
    t.line(a, b, KERB, 11)
    t.line(a, b, ASPHALT, 8)
    if winter:
        t.line((a[0], a[1] - 5), (b[0], b[1] - 5), SNOW, 2)
    return t


def way_sheet(path):
    """Rows 0 and 1: summer connections (16) and slopes then diagonals (4 + 4);
    rows 2 and 3: the same in winter; row 4: cursor and icon."""
    rows = []
    for winter in (False, True):
        rows.append([road(c, winter) for c in CONNECTIONS])
        rows.append([road(c, winter, lift=8) for c in CORNER_SETS] + [diagonal(c, winter) for c in CORNER_SETS])
    rows.append([symbol(ASPHALT, KERB), symbol(KERB, ASPHALT)])
    write_sheet(path, rows)


# --- the catenary ----------------------------------------------------------

MAST = 0x586470
WIRE = 0x303030


def catenary(directions, front, lift=0, corner=False):
    """Front layer: masts at the ends of each arm. Back layer: the wires."""
    t = Tile()
    cx, cy = CENTRE
    if corner:
        pairs = [(EDGE[directions[0]], EDGE[directions[1]])]
    else:
        pairs = [((cx, cy), EDGE[d]) for d in directions]
    for i, (a, b) in enumerate(pairs):
        b = (b[0], b[1] - (lift if i == 0 else 0))
        if front:
            t.line((b[0], b[1]), (b[0], b[1] - 28), MAST, 2)
            t.line((b[0] - 3, b[1] - 26), (b[0] + 3, b[1] - 26), MAST, 1)
        else:
            t.line((a[0], a[1] - 26), (b[0], b[1] - 26), WIRE, 1)
    return t


def way_object_sheet(path):
    """Row 0: front connections (16); row 1: back connections (16); row 2: front
    slopes, back slopes, front diagonals, back diagonals (4 each); row 3: cursor, icon."""
    rows = [
        [catenary(c, True) for c in CONNECTIONS],
        [catenary(c, False) for c in CONNECTIONS],
        [catenary(c, True, lift=8) for c in CORNER_SETS] + [catenary(c, False, lift=8) for c in CORNER_SETS]
        + [catenary(c, True, corner=True) for c in CORNER_SETS]
        + [catenary(c, False, corner=True) for c in CORNER_SETS],
        [symbol(MAST, WIRE), symbol(WIRE, MAST)],
    ]
    write_sheet(path, rows)


# --- the bridge ------------------------------------------------------------

DECK = 0x7A5A20
RAIL = 0xB09020
STONE = 0x9A9890


def bridge_piece(kind, direction, front, winter):
    """One piece of a road bridge: the deck along ns or ew, a start (deck over a
    base) or a ramp (a rising deck), pointing in `direction`. The front layer
    holds the railing on the viewer's side; the back layer holds the deck."""
    t = Tile()
    cx, cy = CENTRE
    if kind == "image":
        a, b = (EDGE["n"], EDGE["s"]) if direction == "ns" else (EDGE["e"], EDGE["w"])
        rise = 0
    else:
        a, b = (cx, cy), EDGE[direction]
        rise = 10 if kind == "ramp" else 0
    a, b = (a[0], a[1] - 12), (b[0], b[1] - 12 + rise)
    if front:
        t.line((a[0], a[1] - 5), (b[0], b[1] - 5), RAIL, 2)
    else:
        t.line(a, b, DECK, 10)
        if kind == "start":
            t.box(cx - 4, cy - 12, cx + 4, cy + 4, STONE)
    if winter:
        t.line((a[0], a[1] - 6 if front else a[1] - 4), (b[0], b[1] - 6 if front else b[1] - 4), SNOW, 2)
    return t


def pillar(direction, winter):
    t = Tile()
    x = 28 if direction == "s" else 36
    t.box(x - 3, 40, x + 3, 63, STONE)
    if winter:
        t.box(x - 3, 40, x + 3, 41, SNOW)
    return t


BRIDGE_PIECES = [("image", "ns"), ("image", "ew"), ("start", "n"), ("start", "s"), ("start", "e"),
                 ("start", "w"), ("ramp", "n"), ("ramp", "s"), ("ramp", "e"), ("ramp", "w")]


def bridge_sheet(path):
    """Rows 0 and 1: summer back pieces (10) then pillars s, w; front pieces (10).
    Rows 2 and 3: the same in winter. Row 4: cursor and icon."""
    rows = []
    for winter in (False, True):
        rows.append([bridge_piece(k, d, False, winter) for k, d in BRIDGE_PIECES]
                    + [pillar("s", winter), pillar("w", winter)])
        rows.append([bridge_piece(k, d, True, winter) for k, d in BRIDGE_PIECES])
    rows.append([symbol(DECK, RAIL), symbol(RAIL, DECK)])
    write_sheet(path, rows)


if __name__ == "__main__":
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    way_sheet(os.path.join(examples, "ways.png"))
    way_object_sheet(os.path.join(examples, "way_objects.png"))
    bridge_sheet(os.path.join(examples, "bridges.png"))
