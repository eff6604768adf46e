#!/usr/bin/env python3
"""Draws the image sheets of the example road tunnel, level crossing and track
signal (examples/tunnels.png, examples/crossings.png, examples/roadsigns.png).

Tiles are 64 x 64 on the transparent colour, in the diamond view of the other
example sheets: the ground diamond spans the lower half of a tile, and the
directions north, east, south and west point at the midpoints of its
upper-right, lower-right, lower-left and upper-left edges. Run from anywhere;
the sheets are written next to the definition files. The layout of each sheet
is described with its function below and matches the references in the .dat
files.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep scripts/ free of a bytecode cache
from sheetlib import CENTRE, EDGE, Tile, symbol, write_sheet

# Unit steps along the ground towards each edge, and across it (to the right
# when looking from the centre towards the edge).
ALONG = {d: ((EDGE[d][0] - CENTRE[0]) / 16, (EDGE[d][1] - CENTRE[1]) / 8) for d in EDGE}
ACROSS = {"n": ALONG["e"], "e": ALONG["s"], "s": ALONG["w"], "w": ALONG["n"]}


def at(d, along, across=0.0, up=0.0):
    """A point `along` units from the centre towards edge d, `across` to its
    right and `up` pixels above the ground."""
    return (CENTRE[0] + ALONG[d][0] * along + ACROSS[d][0] * across,
            CENTRE[1] + ALONG[d][1] * along + ACROSS[d][1] * across - up)


SNOW = 0xF0F4FA

# --- the tunnel ------------------------------------------------------------

HILL = 0x4E7A32
HOLE = 0x101010
ROCK = 0x8C8478
ASPHALT = 0x505050

# Broad portal variants: the plain portal, and the left, right and middle
# pieces of a portal spanning several tiles side by side.
VARIANTS = ["", "l", "r", "m"]


def portal(direction, variant, front, winter):
    """The back layer holds the hillside and the dark mouth behind the road;
    the front layer holds the stone arch in front of it. A broad portal's left
    and right pieces carry one side of the arch, its middle piece only the top."""
    t = Tile()
    mouth = 9
    sides = {"": (-mouth, mouth), "l": (-mouth, None), "r": (None, mouth), "m": (None, None)}[variant]
    if front:
        for side in sides:
            if side is not None:
                t.line(at(direction, 12, side), at(direction, 12, side, 22), ROCK, 4)
        t.line(at(direction, 12, -mouth - 2, 22), at(direction, 12, mouth + 2, 22), ROCK, 4)
        if winter:
            t.line(at(direction, 12, -mouth - 2, 25), at(direction, 12, mouth + 2, 25), SNOW, 2)
    else:
        for up in range(0, 34, 2):
            t.line(at(direction, 16, -14, up), at(direction, 16, 14, up), HILL, 3)
        for up in range(0, 20, 2):
            t.line(at(direction, 13, -mouth + 1, up), at(direction, 13, mouth - 1, up), HOLE, 3)
        t.line(at(direction, 0), at(direction, 13), ASPHALT, 8)
        if winter:
            t.line(at(direction, 16, -14, 34), at(direction, 16, 14, 34), SNOW, 3)
    return t


def tunnel_sheet(path):
    """Row 0: summer back layer, row 1: summer front layer, rows 2 and 3: the
    same in winter, each with the variants "", l, r, m and within a variant the
    directions n, s, e, w. Row 4: cursor and icon."""
    rows = []
    for winter in (False, True):
        for front in (False, True):
            rows.append([portal(d, v, front, winter) for v in VARIANTS for d in "nsew"])
    rows.append([symbol(HILL, HOLE), symbol(HOLE, ROCK)])
    write_sheet(path, rows)


# --- the level crossing ----------------------------------------------------

SLEEPER = 0x6A4A2A
RAIL = 0x9098A0
BOOM = 0xE02020
BOOM_STRIPE = 0xF8F8F8
POST = 0x303030


def crossing_ground(track_dir):
    """Road across a track; the track runs along `track_dir` ("ns" or "ew")."""
    t = Tile()
    road, track = ("e", "n") if track_dir == "ns" else ("n", "e")
    t.line(at(road, -16), at(road, 16), ASPHALT, 10)
    for i in range(-14, 15, 4):
        t.line(at(track, i, -4), at(track, i, 4), SLEEPER, 2)
    for side in (-2.5, 2.5):
        t.line(at(track, -16, side), at(track, 16, side), RAIL, 1)
    return t


def barrier(t, track_dir, side, lift):
    """One boom on the given side of the track (the road runs along the other
    axis), raised by `lift` from 0 (down, across the road) to 1 (upright)."""
    road = "e" if track_dir == "ns" else "n"
    post = at(road, 8 * side, -6)
    t.line(post, (post[0], post[1] - 10), POST, 2)
    pivot = (post[0], post[1] - 8)
    down = at(road, 8 * side, 6, 8)
    up = (pivot[0], pivot[1] - 12)
    tip = (down[0] + (up[0] - down[0]) * lift, down[1] + (up[1] - down[1]) * lift)
    t.line(pivot, tip, BOOM, 2)
    t.dot((pivot[0] + tip[0]) / 2, (pivot[1] + tip[1]) / 2, BOOM_STRIPE)


def crossing_layer(track_dir, front, lift):
    """Back layer: the ground and the far boom; front layer: the near boom."""
    t = crossing_ground(track_dir) if not front else Tile()
    barrier(t, track_dir, 1 if front else -1, lift)
    return t


def crossing_sheet(path):
    """Row 0: open back layer ns (2 frames: booms up, booms rising), open back
    layer ew (2 frames); row 1: the same for the front layer; row 2: closed
    back layer ns, ew; closed front layer ns, ew (booms down)."""
    rows = [
        [crossing_layer(d, False, lift) for d in ("ns", "ew") for lift in (1.0, 0.6)],
        [crossing_layer(d, True, lift) for d in ("ns", "ew") for lift in (1.0, 0.6)],
        [crossing_layer(d, False, 0.0) for d in ("ns", "ew")] + [crossing_layer(d, True, 0.0) for d in ("ns", "ew")],
    ]
    write_sheet(path, rows)


# --- the signal and the road sign ------------------------------------------

MAST = 0x404048
LAMP_OFF = 0x202020
RED = 0xE01010
GREEN = 0x10C030
PLATE = 0xF8F8F8
RING = 0xD01818


def signal(direction, aspect):
    """A two-lamp signal beside the track, facing trains coming from `direction`."""
    t = Tile()
    foot = at(direction, 4, 10)
    t.line(foot, (foot[0], foot[1] - 26), MAST, 2)
    t.box(int(foot[0]) - 3, int(foot[1]) - 36, int(foot[0]) + 3, int(foot[1]) - 24, MAST)
    t.disc(int(foot[0]), int(foot[1]) - 33, 2, RED if aspect == "stop" else LAMP_OFF)
    t.disc(int(foot[0]), int(foot[1]) - 27, 2, GREEN if aspect == "go" else LAMP_OFF)
    return t


def speed_sign(direction):
    """A round speed limit plate on a post beside the road."""
    t = Tile()
    foot = at(direction, 4, 11)
    t.line(foot, (foot[0], foot[1] - 18), MAST, 1)
    t.disc(int(foot[0]), int(foot[1]) - 23, 6, RING)
    t.disc(int(foot[0]), int(foot[1]) - 23, 4, PLATE)
    return t


def roadsign_sheet(path):
    """Row 0: the signal showing stop for n, s, e, w, then go for n, s, e, w;
    row 1: the speed sign for n, s, e, w; row 2: cursor and icon of the signal."""
    rows = [
        [signal(d, "stop") for d in "nsew"] + [signal(d, "go") for d in "nsew"],
        [speed_sign(d) for d in "nsew"],
        [symbol(MAST, RED), symbol(MAST, GREEN)],
    ]
    write_sheet(path, rows)


if __name__ == "__main__":
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    tunnel_sheet(os.path.join(examples, "tunnels.png"))
    crossing_sheet(os.path.join(examples, "crossings.png"))
    roadsign_sheet(os.path.join(examples, "roadsigns.png"))
