#!/usr/bin/env python3
"""Generates a deterministic benchmark pack: definition files and PNG sheets.

    gen_pack.py OUT_DIR [--scale S] [--tile 64|128] [--seed N] [--types a,b,...]
                        [--profile bench|mini] [--jobs J]

The pack mixes every object type the compiler knows (restricted to --types,
the keywords `paksmith CAPABILITIES` lists), in files of a few dozen objects
that draw their images from sheets of up to 1024 x 1024 pixels. Sheets hold
sprite-like tiles: shaded shapes with outlines, texture noise, special colours
(player colour ramps, lights) and transparent surroundings. Many objects take
their images alternately from two or three sheets (back and front layers,
winter images, freight images on a sheet of their own), which is the pattern
that defeats a cache of only the last sheet.

Everything derives from the seed: the same arguments give the same bytes,
whatever the number of jobs. The sheets go to OUT_DIR/images/, the
definitions to OUT_DIR/*.dat, and OUT_DIR/MANIFEST lists every file with its
size (the decoding floor reads the sheet list from it).

Profiles: "bench" is the realistic pack (object counts below, times the
scale); "mini" is a small pack of a few objects per type on small sheets,
for the byte-for-byte regression test (tests/e2e/bench_regression_test.cc),
which pins the mini pack's bytes as well as the compiled output: changes here
must leave what the mini profile generates as it is.
"""

import argparse
import multiprocessing
import os
import random
import struct
import sys
import zlib

TRANSPARENT = (0xE7, 0xFF, 0xFF)

SPECIAL_COLOURS = [
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
]
PLAYER_RAMP_A = SPECIAL_COLOURS[0:8]
PLAYER_RAMP_B = SPECIAL_COLOURS[8:16]
LIGHTS = SPECIAL_COLOURS[16:31]

VEHICLE_DIRS = ["s", "w", "sw", "se", "n", "e", "ne", "nw"]
WAY_DIRS = ["-", "n", "e", "ne", "s", "ns", "se", "nse", "w", "nw", "ew", "new", "sw", "nsw", "sew",
            "nsew", "nse1", "new1", "nsw1", "sew1", "nsew1", "nse2", "new2", "nsw2", "sew2", "nsew2"]
SLOPES = [3, 6, 9, 12]
DIAGONALS = ["ne", "se", "nw", "sw"]
CLIMATES = ["desert", "tropic", "mediterran", "temperate", "tundra", "rocky", "arctic"]

# Objects per type at scale 1, tile size 64, and per file. Image-heavy types
# have fewer objects, as real packs do (a pack has a few hundred ways but
# thousands of buildings' tiles); see bench/README.md for the totals.
BENCH_COUNTS = {
    "good": (1000, 100), "sound": (200, 50), "menu": (20, 10), "cursor": (50, 25),
    "symbol": (50, 25), "field": (100, 25), "smoke": (100, 25), "misc": (20, 10),
    "vehicle": (500, 20), "way": (150, 10), "way-object": (100, 10), "bridge": (100, 10),
    "tunnel": (100, 10), "crossing": (100, 10), "roadsign": (500, 25), "building": (500, 20),
    "factory": (100, 10), "tree": (300, 20), "ground_obj": (150, 20), "ground": (20, 5),
    "citycar": (150, 20), "pedestrian": (100, 20),
}
# A tile of 128 pixels holds four times the pixels of one of 64, so the
# PAK128 pack has a quarter of the objects: about the same pixels to decode.
TILE_FACTOR = {64: 1.0, 128: 0.25}
MINI_COUNTS = {t: (1, 1) for t in BENCH_COUNTS}
MINI_COUNTS.update({"vehicle": (3, 3), "building": (3, 3), "way": (2, 2), "good": (3, 3)})

# The order in which types are written; goods, smokes, fields and ways come
# first because other objects name them.
TYPE_ORDER = ["good", "sound", "smoke", "field", "menu", "cursor", "symbol", "misc", "way",
              "way-object", "bridge", "tunnel", "crossing", "roadsign", "vehicle", "building",
              "factory", "tree", "ground_obj", "ground", "citycar", "pedestrian"]

# Drawing styles of the tiles, by what the image shows.
KINDS = ["vehicle", "building", "way", "tree", "ground", "sign", "icon", "smoke", "person", "bridge"]


def crc(text):
    return zlib.crc32(text.encode())


# ----------------------------------------------------------------------------
# Tile templates

def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def shade(colour, f, noise):
    r, g, b = (colour >> 16) & 255, (colour >> 8) & 255, colour & 255
    return (clamp(r * f + noise), clamp(g * f + noise), clamp(b * f + noise))


def draw_template(kind, t, seed, smooth=False):
    """One T x T tile as a list of rows of (r, g, b) tuples, None where transparent.
    `smooth` draws with little noise, for sheets that compress well."""
    rnd = random.Random(seed)
    px = [[None] * t for _ in range(t)]
    base = rnd.choice([0x8A5A30, 0x3C6E3C, 0xB0B0A0, 0x705040, 0x4060A0, 0xC0A060, 0x909090,
                       0x506850, 0xA05030, 0x6A6A8A])
    noise_amp = rnd.choice([2, 4, 8, 12]) if not smooth else rnd.choice([0, 1])
    c = (t - 1) / 2.0
    s = t / 64.0

    def put(x, y, rgb):
        if 0 <= x < t and 0 <= y < t:
            px[y][x] = rgb

    def noisy(colour, f):
        return shade(colour, f, rnd.randint(-noise_amp, noise_amp))

    if kind in ("building", "bridge"):
        # An isometric box: a diamond footprint at the bottom of the tile, two
        # shaded walls and a roof, with lit windows and a player-colour band.
        height = int(rnd.uniform(0.2, 0.75) * t)
        half = int(rnd.uniform(0.3, 0.5) * t)
        centre_y = t - 1 - int(2 * s) - half / 2.0
        ramp = PLAYER_RAMP_A if (seed & 1) else PLAYER_RAMP_B
        roof = 0x9A3020 if kind == "building" else 0x808080
        for x in range(t):
            dx = x - c
            w = half - abs(dx)
            if w < 0:
                continue
            low = centre_y + w / 2.0
            roof_low = low - height
            for y in range(max(0, int(centre_y - w / 2.0 - height)), min(t, int(low) + 1)):
                if y < roof_low:
                    px[y][x] = noisy(roof, 0.9 + 0.2 * (dx / half))
                    continue
                f = 0.75 if dx < 0 else 1.0
                rel = (low - y) / max(height, 1)
                if kind == "building" and 0.15 < rel < 0.9 and int(x / (4 * s)) % 3 == 1 \
                        and int(y / (5 * s)) % 2 == 0:
                    px[y][x] = _rgb(rnd.choice(LIGHTS[2:8]))
                elif 0.05 < rel < 0.12:
                    px[y][x] = _rgb(ramp[min(7, int(f * 6))])
                else:
                    px[y][x] = noisy(base, f)
        _outline(px, t, 0x202020)
    elif kind == "vehicle":
        # A body along one of the four screen axes, with a rim, player colours
        # and windows.
        ax, ay = rnd.choice([(0, 1), (1, 0), (1, 1), (1, -1)])
        n = (ax * ax + ay * ay) ** 0.5
        ux, uy = ax / n, ay / n
        vx, vy = -uy, ux
        hl = rnd.uniform(0.2, 0.42) * t
        hw = rnd.uniform(0.08, 0.18) * t
        ramp = PLAYER_RAMP_A if (seed & 2) else PLAYER_RAMP_B
        for y in range(t):
            for x in range(t):
                dx, dy = x - c, y - c
                along = dx * ux + dy * uy
                across = dx * vx + dy * vy
                if abs(along) > hl or abs(across) > hw:
                    continue
                if abs(along) > hl - 2 * s or abs(across) > hw - 2 * s:
                    px[y][x] = noisy(0x303030, 1.0)
                elif abs(across) < hw * 0.35:
                    px[y][x] = _rgb(ramp[clamp(4 + across / hw * 6) % 8])
                elif int((along + hl) / (3 * s)) % 3 == 0:
                    px[y][x] = _rgb(rnd.choice(LIGHTS[0:3]))
                else:
                    px[y][x] = noisy(base, 0.8 + 0.4 * (across / hw))
    elif kind == "way":
        # A band over the ground diamond, with edges and a dashed marking.
        bottom = t - 1
        top = bottom - t // 2
        horizontal = rnd.random() < 0.5
        width = rnd.uniform(0.15, 0.3)
        for y in range(top, t):
            for x in range(t):
                dx = (x - c) / t
                dy = (y - (top + bottom) / 2.0) / (t / 2.0)
                if abs(dx) + abs(dy) > 0.5:
                    continue
                d = (dx - dy / 2) if horizontal else (dx + dy / 2)
                if abs(d) < width:
                    if abs(d) > width - 0.03:
                        px[y][x] = noisy(0x505050, 1.0)
                    elif abs(d) < 0.015 and (x // int(4 * s + 1)) % 2 == 0:
                        px[y][x] = _rgb(0xFFFFFF)
                    else:
                        px[y][x] = noisy(0x707070, 1.0)
                elif rnd.random() < 0.3:
                    px[y][x] = noisy(0x4A7A30, 1.0)
    elif kind == "tree":
        # A trunk and a noisy crown with ragged edges (holes of transparency).
        cx = c + rnd.uniform(-0.1, 0.1) * t
        r = rnd.uniform(0.2, 0.4) * t
        cy = t - 1 - r - 0.25 * t
        for y in range(int(cy), t - int(2 * s)):
            for x in range(int(c - 2 * s), int(c + 2 * s) + 1):
                put(x, y, noisy(0x5A3A20, 1.0))
        for y in range(t):
            for x in range(t):
                d = ((x - cx) ** 2 + (y - cy) ** 2 * 1.3) ** 0.5
                if d < r and rnd.random() < (1.0 if d < r * 0.8 else 0.6):
                    px[y][x] = noisy(0x2F6A25, 0.7 + 0.5 * (1 - d / r) + 0.2 * rnd.random())
    elif kind == "ground":
        # A full ground diamond with texture; almost no transparency.
        for y in range(t // 2, t):
            for x in range(t):
                dx = (x - c) / t
                dy = (y - 0.75 * t) / (t / 2.0)
                if abs(dx) + abs(dy) <= 0.5:
                    px[y][x] = noisy(base, 0.85 + 0.3 * rnd.random())
        if rnd.random() < 0.5:
            for y in range(t):
                for x in range(t):
                    if px[y][x] is None:
                        px[y][x] = noisy(base, 0.7 + 0.2 * rnd.random())
    elif kind == "sign":
        # A thin post with a small plate; mostly transparent.
        x0 = int(c + rnd.uniform(-0.2, 0.2) * t)
        for y in range(int(0.35 * t), t - int(4 * s)):
            put(x0, y, noisy(0x808080, 1.0))
            put(x0 + 1, y, noisy(0x606060, 1.0))
        pw, ph = int(rnd.uniform(4, 10) * s), int(rnd.uniform(4, 10) * s)
        colour = rnd.choice([0xC02020, 0x2040C0, 0xF0F0F0, 0x20A020])
        for y in range(int(0.35 * t) - ph, int(0.35 * t)):
            for x in range(x0 - pw, x0 + pw):
                put(x, y, _rgb(rnd.choice(LIGHTS[3:5])) if rnd.random() < 0.1 else noisy(colour, 1.0))
    elif kind == "icon":
        # A small picture filling most of the tile, with a frame.
        for y in range(int(2 * s), t - int(2 * s)):
            for x in range(int(2 * s), t - int(2 * s)):
                edge = min(x, y, t - 1 - x, t - 1 - y) < 4 * s
                px[y][x] = noisy(0x404040, 1.0) if edge else noisy(base, 0.7 + 0.6 * y / t)
    elif kind == "smoke":
        for _ in range(rnd.randint(3, 7)):
            bx, by, br = rnd.uniform(0.2, 0.8) * t, rnd.uniform(0.2, 0.8) * t, rnd.uniform(0.05, 0.2) * t
            for y in range(t):
                for x in range(t):
                    if (x - bx) ** 2 + (y - by) ** 2 < br * br and rnd.random() < 0.8:
                        px[y][x] = noisy(0xB0B0B0, 0.8 + 0.3 * rnd.random())
    else:  # person
        x0, y0 = int(c), int(0.6 * t)
        colour = rnd.choice([0xC03030, 0x3030C0, 0x30A030, 0xA0A030])
        for y in range(y0 - int(10 * s), y0 + int(10 * s)):
            for x in range(x0 - int(3 * s), x0 + int(3 * s)):
                put(x, y, noisy(colour if y > y0 - int(6 * s) else 0xE0B090, 1.0))
    return px


def _rgb(colour):
    return ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)


def _outline(px, t, colour):
    """Darkens the visible pixels next to transparency, as drawn sprites have."""
    edge = []
    for y in range(t):
        row = px[y]
        for x in range(t):
            if row[x] is None:
                continue
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if not (0 <= nx < t and 0 <= ny < t) or px[ny][nx] is None:
                    edge.append((x, y))
                    break
    for x, y in edge:
        px[y][x] = _rgb(colour)


# Bytes that a recolouring leaves alone: those of the transparent colour and of
# every special colour, so that both stay exactly what they are.
FIXED_BYTES = {0xE7, 0xFF}
for _c in SPECIAL_COLOURS:
    FIXED_BYTES.update(_rgb(_c))
MOVABLE = [b for b in range(256) if b not in FIXED_BYTES]


def recolour_table(shift):
    """A byte bijection that fixes FIXED_BYTES and rotates the others by `shift`."""
    table = list(range(256))
    n = len(MOVABLE)
    for i, b in enumerate(MOVABLE):
        table[b] = MOVABLE[(i + shift) % n]
    return bytes(table)


class Variant:
    """A template in one colouring: its rows raw, Sub-filtered and Up-filtered."""

    __slots__ = ("raw", "sub", "up")

    def __init__(self, raw_rows):
        self.raw = raw_rows
        self.sub = []
        self.up = [None]
        for y, row in enumerate(raw_rows):
            self.sub.append(row[:3] + bytes((row[i] - row[i - 3]) & 255 for i in range(3, len(row))))
            if y:
                prev = raw_rows[y - 1]
                self.up.append(bytes((a - b) & 255 for a, b in zip(row, prev)))


def template_rows(kind, t, seed, smooth):
    px = draw_template(kind, t, seed, smooth)
    rows = []
    for row in px:
        b = bytearray()
        for p in row:
            b += bytes(TRANSPARENT if p is None else p)
        rows.append(bytes(b))
    return rows


VARIANTS_PER_TEMPLATE = 3


def make_variants(args):
    """All colourings of one template (run in a worker process)."""
    kind, t, seed, smooth = args
    rows = template_rows(kind, t, seed, smooth)
    out = []
    for v in range(VARIANTS_PER_TEMPLATE):
        table = recolour_table(7 + 23 * v) if v else None
        out.append(Variant([r.translate(table) for r in rows] if table else rows))
    return out


# ----------------------------------------------------------------------------
# Sheets

class Sheet:
    def __init__(self, name, width, max_height, t, kind):
        self.name = name
        self.cols = width // t
        self.max_rows = max_height // t
        self.kind = kind
        self.slots = []  # (template index, variant index) per used tile, row-major

    def full(self):
        return len(self.slots) >= self.cols * self.max_rows


class SheetAllocator:
    """Hands out tiles from the sheets of one stream, a new sheet when one is full."""

    def __init__(self, pack, prefix, width, max_height, kind):
        self.pack = pack
        self.prefix = prefix
        self.width = width
        self.max_height = max_height
        self.kind = kind
        self.sheet = None
        self.count = 0

    def take(self, form="rc"):
        p = self.pack
        if self.sheet is None or self.sheet.full():
            name = "%s_%d" % (self.prefix, self.count)
            self.count += 1
            self.sheet = Sheet(name, self.width, self.max_height, p.tile, self.kind)
            p.sheets.append(self.sheet)
        sh = self.sheet
        index = len(sh.slots)
        # Templates of one tile row of a sheet all differ, so a tile's rows are
        # never repeated within the compression window.
        row_start = index - index % sh.cols
        used = {tpl for tpl, _ in sh.slots[row_start:]}
        pool = p.templates[sh.kind]
        while True:
            tpl = p.rnd.choice(pool)
            if tpl not in used:
                break
        sh.slots.append((tpl, p.rnd.randrange(VARIANTS_PER_TEMPLATE)))
        row, col = divmod(index, sh.cols)
        ref = "images/%s" % sh.name
        if form == "n":
            return "%s.%d" % (ref, index)
        if form == "mark":
            return "> %s.%d.%d" % (ref, row, col)
        if form == "offset":
            return "%s.%d.%d,%d,%d" % (ref, row, col, p.rnd.randint(-8, 8), p.rnd.randint(-16, 0))
        return "%s.%d.%d" % (ref, row, col)


def png_bytes(width, height, scanlines):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = zlib.compress(b"".join(scanlines), 6)
    out = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))]
    for i in range(0, len(data), 32768):
        out.append(chunk(b"IDAT", data[i:i + 32768]))
    out.append(chunk(b"IEND", b""))
    return b"".join(out)


def blank_variant(t):
    return Variant([bytes(TRANSPARENT) * t for _ in range(t)])


_worker_variants = None


def _init_worker(variants):
    global _worker_variants
    _worker_variants = variants


def render_sheet(job):
    """Encodes one sheet (run in a worker process); returns (path, size)."""
    path, width, rows, slots, t, seed = job
    variants = _worker_variants
    blank = blank_variant(t)
    cols = width // t
    rnd = random.Random(seed)
    scanlines = []
    for tr in range(rows):
        cells = []
        for c in range(cols):
            i = tr * cols + c
            if i < len(slots):
                tpl, v = slots[i]
                cells.append(variants[tpl][v])
            else:
                cells.append(blank)
        for y in range(t):
            # Sub and Up filters, as a PNG encoder's filter choice gives; Up
            # needs the row above in the same tile.
            f = 2 if (y and rnd.random() < 0.5) else 1
            parts = [bytes((f,))]
            if f == 2:
                for cell in cells:
                    parts.append(cell.up[y])
            else:
                prev = None
                for cell in cells:
                    seg = cell.sub[y]
                    if prev is not None:
                        first = cell.raw[y]
                        seg = bytes(((first[k] - prev[-3 + k]) & 255) for k in range(3)) + seg[3:]
                    parts.append(seg)
                    prev = cell.raw[y]
            scanlines.append(b"".join(parts))
    data = png_bytes(width, rows * t, scanlines)
    with open(path, "wb") as f:
        f.write(data)
    return path, len(data)


# ----------------------------------------------------------------------------
# Definitions

class Pack:
    def __init__(self, tile, seed, profile):
        self.tile = tile
        self.rnd = random.Random(seed)
        self.profile = profile
        self.sheets = []
        self.templates = {}
        self.names = {}  # type -> list of object names written

    def sheet_width(self, wide=True):
        if self.profile == "mini":
            return 256 if self.tile == 64 else 256
        return 1024 if wide else self.rnd.choice([512, 1024])

    def max_height(self):
        return 256 if self.profile == "mini" else 1024

    def stream(self, prefix, kind, wide=True):
        return SheetAllocator(self, prefix, self.sheet_width(wide), self.max_height(), kind)


def obj_block(keys):
    return "".join("%s=%s\n" % kv for kv in keys) + "---\n"


def intro(rnd):
    y = rnd.randint(1850, 2020)
    return [("intro_year", y), ("intro_month", rnd.randint(1, 12)), ("retire_year", y + rnd.randint(20, 80))]


def cursor_icon(icons):
    return [("cursor", icons.take()), ("icon", icons.take())]


def gen_good(p, name, st):
    r = p.rnd
    return [("obj", "good"), ("name", name), ("copyright", "bench"), ("metric", r.choice(["t", "m3", "pcs"])),
            ("value", r.randint(10, 2000)), ("catg", r.randint(0, 8)), ("speed_bonus", r.randint(0, 40)),
            ("weight_per_unit", r.randint(10, 2000)), ("mapcolor", r.randint(0, 254))]


def gen_sound(p, name, st):
    return [("obj", "sound"), ("name", name), ("copyright", "bench"), ("sound_nr", p.rnd.randint(0, 60)),
            ("sound_name", name + ".wav")]


def gen_skin(kind):
    def gen(p, name, st):
        keys = [("obj", kind), ("name", name), ("copyright", "bench")]
        for i in range(p.rnd.randint(1, 12)):
            keys.append(("image[%d]" % i, st["a"].take()))
        return keys
    return gen


WAYTYPES = ["road", "track", "electrified_track", "water", "monorail_track", "tram_track",
            "narrowgauge_track", "maglev_track", "air"]


def pick_name(p, kind, fallback=""):
    names = p.names.get(kind)
    return p.rnd.choice(names) if names else fallback


def gen_vehicle(p, name, st):
    r = p.rnd
    wt = r.choice(WAYTYPES)
    engine = r.choice(["diesel", "steam", "electric", "bio", "battery", "unknown"])
    keys = [("obj", "vehicle"), ("name", name), ("copyright", "bench"), ("waytype", wt)]
    # Vehicles of electrified track are electric whatever they say, so they say nothing.
    if wt != "electrified_track":
        keys.append(("engine_type", engine))
    keys += [("freight", pick_name(p, "good", "None")), ("payload", r.randint(0, 400)),
            ("speed", r.randint(20, 300)), ("cost", r.randint(10000, 9000000)),
            ("runningcost", r.randint(10, 900)), ("power", r.randint(0, 4000)),
            ("weight", "%.2f" % r.uniform(1, 120)), ("axle_load", r.randint(1, 30)),
            ("gear", r.randint(80, 200)), ("length", r.randint(4, 16))] + intro(r)
    if r.random() < 0.3:
        keys.append(("sound", r.choice(["3", "horn", "12", "diesel_start"])))
    if r.random() < 0.3 and p.names.get("smoke"):
        keys.append(("smoke", pick_name(p, "smoke")))
    dirs = VEHICLE_DIRS if r.random() < 0.6 else VEHICLE_DIRS[:4]
    form = r.choice(["rc", "rc", "n", "offset", "mark"])
    freight = r.random()
    sets = r.randint(1, 3) if freight < 0.3 else 0
    for d in dirs:
        keys.append(("emptyimage[%s]" % d, st["a"].take(form)))
        # Freight images stand on a sheet of their own, so the references of
        # one vehicle alternate between two sheets.
        for j in range(sets):
            keys.append(("freightimage[%d][%s]" % (j, d), st["b"].take(form)))
        if 0.3 <= freight < 0.5:
            keys.append(("freightimage[%s]" % d, st["b"].take(form)))
    for j in range(sets):
        keys.append(("freightimagetype[%d]" % j, pick_name(p, "good", "None")))
    prev = p.names.get("vehicle")
    if prev and r.random() < 0.3:
        keys.append(("constraint[prev][0]", "none"))
        keys.append(("constraint[prev][1]", r.choice(prev)))
    if prev and r.random() < 0.2:
        keys.append(("constraint[next][0]", r.choice(prev)))
    return keys


def gen_way(p, name, st):
    r = p.rnd
    wt = r.choice(["road", "track", "water", "monorail_track", "narrowgauge_track", "maglev_track", "air"])
    keys = [("obj", "way"), ("name", name), ("copyright", "bench"), ("waytype", wt),
            ("cost", r.randint(100, 90000)), ("maintenance", r.randint(10, 900)),
            ("topspeed", r.randint(30, 400)), ("max_weight", r.randint(10, 999))] + intro(r)
    if wt == "track" and r.random() < 0.3:
        keys.append(("system_type", 7))
    keys += cursor_icon(st["icons"])
    seasons = r.random() < 0.3
    long_form = r.random() < 0.3
    with_front = r.random() < 0.4
    dirs = WAY_DIRS if long_form else WAY_DIRS[:16]
    season_list = [0, 1] if seasons else [None]
    for s in season_list:
        # Winter images come from a third sheet.
        back = st["a"] if not s else st["c"]
        for layer, stream in (("", back), ("front", st["b"])):
            if layer and not with_front:
                continue
            suffix = "" if s is None else "[%d]" % s
            for i, d in enumerate(dirs):
                if layer and i % 2:
                    continue  # front layers draw only some connections
                keys.append(("%simage[%s]%s" % (layer, d, suffix), stream.take()))
            for n in SLOPES:
                keys.append(("%simageup[%d]%s" % (layer, n, suffix), stream.take()))
            for d in DIAGONALS:
                keys.append(("%sdiagonal[%s]%s" % (layer, d, suffix), stream.take()))
    if long_form and not seasons:
        keys.append(("image[new2][0]", st["a"].take()))
        if with_front:
            keys.append(("frontimage[new2][0]", "-"))
    return keys


def gen_way_object(p, name, st):
    r = p.rnd
    keys = [("obj", "way-object"), ("name", name), ("copyright", "bench"),
            ("waytype", r.choice(["road", "track"])), ("own_waytype", r.choice(["power", "none", "road"])),
            ("cost", r.randint(100, 9000)), ("maintenance", r.randint(10, 900)),
            ("topspeed", r.randint(30, 400))] + intro(r) + cursor_icon(st["icons"])
    for i, d in enumerate(WAY_DIRS[:16]):
        keys.append(("frontimage[%s]" % d, st["a"].take()))
        if i % 2 == 0:
            keys.append(("backimage[%s]" % d, st["b"].take()))
    for n in SLOPES:
        keys.append(("frontimageup[%d]" % n, st["a"].take()))
        keys.append(("backimageup[%d]" % n, st["b"].take()))
    for d in DIAGONALS:
        keys.append(("frontdiagonal[%s]" % d, st["a"].take()))
        keys.append(("backdiagonal[%s]" % d, st["b"].take()))
    return keys


def gen_bridge(p, name, st):
    r = p.rnd
    pillars = r.choice([0, 0, 2, 3])
    keys = [("obj", "bridge"), ("name", name), ("copyright", "bench"), ("waytype", r.choice(["road", "track"])),
            ("topspeed", r.randint(30, 300)), ("cost", r.randint(1000, 90000)),
            ("maintenance", r.randint(100, 9000)), ("pillar_distance", pillars),
            ("max_length", r.randint(0, 20)), ("max_height", r.randint(0, 8))] + intro(r) + cursor_icon(st["icons"])
    seasons = r.random() < 0.3
    for s in ([0, 1] if seasons else [None]):
        suffix = "" if s is None else "[%d]" % s
        back = st["a"] if not s else st["c"]
        pieces = [("image", "ns"), ("image", "ew")] + [(g, d) for g in ("start", "ramp") for d in "nsew"]
        for g, d in pieces:
            keys.append(("back%s[%s]%s" % (g, d, suffix), back.take()))
            keys.append(("front%s[%s]%s" % (g, d, suffix), st["b"].take()))
        if pillars:
            keys.append(("backpillar[s]%s" % suffix, back.take()))
            keys.append(("backpillar[w]%s" % suffix, back.take()))
    return keys


def gen_tunnel(p, name, st):
    r = p.rnd
    keys = [("obj", "tunnel"), ("name", name), ("copyright", "bench"), ("waytype", r.choice(["road", "track"])),
            ("topspeed", r.randint(30, 300)), ("cost", r.randint(1000, 90000)),
            ("maintenance", r.randint(100, 9000))] + intro(r) + cursor_icon(st["icons"])
    if p.names.get("way") and r.random() < 0.5:
        keys.append(("way", pick_name(p, "way")))
    broad = r.random() < 0.3
    seasons = r.random() < 0.3
    variants = ["", "l", "r", "m"] if broad else [""]
    for s in ([0, 1] if seasons else [0]):
        for layer, stream in (("back", st["a"] if not s else st["c"]), ("front", st["b"])):
            for v in variants:
                for d in "nsew":
                    key = "%simage[%s%s]" % (layer, d, v)
                    keys.append((key + ("[%d]" % s if seasons or r.random() < 0.5 else ""), stream.take()))
    return keys


def gen_crossing(p, name, st):
    r = p.rnd
    pair = r.choice([("road", "track"), ("track", "road"), ("road", "tram_track"), ("water", "road")])
    keys = [("obj", "crossing"), ("name", name), ("copyright", "bench"), ("waytype[0]", pair[0]),
            ("waytype[1]", pair[1]), ("speed[0]", r.randint(20, 100)), ("speed[1]", r.randint(20, 200)),
            ("animation_time_open", r.randint(0, 500)), ("animation_time_closed", r.randint(0, 500))] + intro(r)
    if r.random() < 0.5:
        keys.append(("sound", r.choice(["7", "bell"])))
    frames = r.randint(1, 4)
    for base, stream in (("openimage[ns]", "a"), ("openimage[ew]", "a"), ("front_openimage[ns]", "b"),
                         ("front_openimage[ew]", "b"), ("closedimage[ns]", "a"), ("closedimage[ew]", "a"),
                         ("front_closedimage[ns]", "b"), ("front_closedimage[ew]", "b")):
        if base.startswith("front") and r.random() < 0.3:
            continue
        for i in range(frames if "closed" in base else 1):
            keys.append(("%s[%d]" % (base, i), st[stream].take()))
    return keys


def gen_roadsign(p, name, st):
    r = p.rnd
    keys = [("obj", "roadsign"), ("name", name), ("copyright", "bench"), ("waytype", r.choice(["road", "track"])),
            ("cost", r.randint(1, 900)), ("min_speed", r.choice([0, 0, 30, 60]))] + intro(r)
    if r.random() < 0.5:
        keys.append(("is_signal", 1))
        if r.random() < 0.3:
            keys.append(("is_presignal", 1))
    if r.random() < 0.2:
        keys.append(("single_way", 1))
    for i in range(4 * r.choice([1, 1, 2, 3, 4])):
        keys.append(("image[%d]" % i, st["a"].take()))
    if r.random() < 0.5:
        keys += cursor_icon(st["icons"])
    return keys


def building_images(p, st, keys, dims, layouts, seasons, phases, heights, five_form):
    """Image keys of a building: back images alternate between the summer and
    the winter sheet, front images come from a third sheet."""
    x, y = dims
    for rr in range(layouts):
        h_rows, w_cols = (y, x) if rr % 2 == 0 else (x, y)
        for i in range(h_rows):
            for j in range(w_cols):
                for s in range(seasons):
                    back = st["a"] if s == 0 else st["c"]
                    for h in range(heights):
                        for ph in range(phases):
                            key = "backimage[%d][%d][%d][%d][%d]" % (rr, i, j, h, ph)
                            keys.append((key if five_form else key + "[%d]" % s, back.take()))
                    if p.rnd.random() < 0.4:
                        for ph in range(phases):
                            key = "frontimage[%d][%d][%d][0][%d]" % (rr, i, j, ph)
                            keys.append((key if five_form else key + "[%d]" % s, st["b"].take()))


def building_shape(r, big=False):
    dims = r.choice([(1, 1)] * 5 + [(1, 2), (2, 1)] * 1 + [(2, 2)] * 2 + [(3, 3)] + ([(3, 2), (3, 3)] if big else []))
    layouts = 1 if dims[0] == dims[1] and r.random() < 0.7 else (2 if dims[0] != dims[1] else 4)
    if dims[0] != dims[1]:
        layouts = 2
    seasons = 2 if r.random() < 0.3 else 1
    phases = r.choice([1, 1, 1, 2, 4])
    heights = 2 if r.random() < 0.2 else 1
    return dims, layouts, seasons, phases, heights


def gen_building(p, name, st):
    r = p.rnd
    dims, layouts, seasons, phases, heights = building_shape(r)
    kind = r.choice(["res", "res", "com", "ind", "cur", "mon", "tow", "stop", "depot", "extension", "harbour"])
    keys = [("obj", "building"), ("name", name), ("copyright", "bench"), ("type", kind),
            ("level", r.randint(1, 20)), ("dims", "%d,%d,%d" % (dims[0], dims[1], layouts)),
            ("climates", ",".join(r.sample(CLIMATES, r.randint(1, 4)))), ("chance", r.randint(10, 100)),
            ("animation_time", r.choice([300, 500, 800]))] + intro(r)
    if kind in ("stop", "depot", "extension"):
        keys.append(("waytype", r.choice(["road", "track", "water"])))
        keys.append(("enables_pax", 1))
    if kind == "cur":
        keys.append(("build_time", r.randint(0, 5)))
        keys.append(("passengers", r.randint(10, 100)))
    building_images(p, st, keys, dims, layouts, seasons, phases, heights, seasons == 1 and r.random() < 0.5)
    if r.random() < 0.3:
        keys += cursor_icon(st["icons"])
    return keys


def gen_factory(p, name, st):
    r = p.rnd
    dims, layouts, seasons, phases, heights = building_shape(r, big=True)
    keys = [("obj", "factory"), ("name", name), ("copyright", "bench"),
            ("dims", "%d,%d,%d" % (dims[0], dims[1], layouts)),
            ("climates", ",".join(r.sample(CLIMATES, r.randint(1, 4)))),
            ("location", r.choice(["land", "water", "city"])), ("productivity", r.randint(5, 50)),
            ("range", r.randint(5, 50)), ("distributionweight", r.randint(1, 10)),
            ("mapcolor", r.randint(0, 254)), ("level", r.randint(1, 10))] + intro(r)
    for i in range(r.randint(0, 3)):
        keys += [("inputgood[%d]" % i, pick_name(p, "good", "Coal")), ("inputcapacity[%d]" % i, r.randint(10, 500)),
                 ("inputsupplier[%d]" % i, r.randint(1, 5)), ("inputfactor[%d]" % i, r.randint(10, 300))]
    for i in range(r.randint(1, 2)):
        keys += [("outputgood[%d]" % i, pick_name(p, "good", "Coal")), ("outputcapacity[%d]" % i, r.randint(10, 500)),
                 ("outputfactor[%d]" % i, r.randint(10, 300))]
    if r.random() < 0.5 and p.names.get("smoke"):
        keys += [("smoke", pick_name(p, "smoke")), ("smoketile", "0,1"), ("smokeoffset", "8,-10"),
                 ("smokespeed", r.randint(1, 10))]
    if r.random() < 0.3 and p.names.get("field"):
        keys += [("fields", pick_name(p, "field")), ("max_fields", r.randint(5, 30))]
    building_images(p, st, keys, dims, layouts, seasons, phases, heights, False)
    return keys


def gen_tree(p, name, st):
    r = p.rnd
    seasons = r.choice([1, 2, 4, 5])
    keys = [("obj", "tree"), ("name", name), ("copyright", "bench"),
            ("climates", ",".join(r.sample(CLIMATES, r.randint(1, 3)))), ("seasons", seasons),
            ("distributionweight", r.randint(1, 20))]
    for i in range(5):
        for j in range(seasons):
            keys.append(("image[%d][%d]" % (i, j), (st["a"] if j % 2 == 0 else st["c"]).take()))
    return keys


def gen_ground_obj(p, name, st):
    r = p.rnd
    seasons = r.choice([1, 1, 2, 4])
    keys = [("obj", "ground_obj"), ("name", name), ("copyright", "bench"),
            ("climates", ",".join(r.sample(CLIMATES, r.randint(1, 3)))), ("seasons", seasons),
            ("distributionweight", r.randint(1, 20)), ("cost", r.randint(-500, 500))]
    if r.random() < 0.3:
        speed = r.randint(1, 20)
        waytype = r.choice(["", "water", "air"])
        # A ground object that moves on land has no way type: the key is left out.
        keys += [("speed", speed)] + ([("waytype", waytype)] if waytype else []) + [("trees_on_top", 0)]
        for d in VEHICLE_DIRS:
            for j in range(seasons):
                keys.append(("image[%s][%d]" % (d, j), st["a"].take()))
    else:
        for i in range(r.randint(1, 4)):
            for j in range(seasons):
                keys.append(("image[%d][%d]" % (i, j), st["a"].take()))
    return keys


def gen_ground(p, name, st):
    r = p.rnd
    keys = [("obj", "ground"), ("name", name), ("copyright", "bench")]
    rows = r.randint(4, 40) if p.profile == "bench" else 3
    for i in range(rows):
        for j in range(r.randint(1, 4)):
            keys.append(("image[%d][%d]" % (i, j), st["a"].take()))
    return keys


def gen_mover(kind):
    def gen(p, name, st):
        r = p.rnd
        keys = [("obj", kind), ("name", name), ("copyright", "bench"), ("distributionweight", r.randint(1, 10))]
        if kind == "citycar":
            keys += [("speed", r.randint(30, 120))] + intro(r)
        for d in VEHICLE_DIRS:
            keys.append(("image[%s]" % d, st["a"].take()))
        return keys
    return gen


GENERATORS = {
    "good": (gen_good, None), "sound": (gen_sound, None),
    "menu": (gen_skin("menu"), "icon"), "cursor": (gen_skin("cursor"), "icon"),
    "symbol": (gen_skin("symbol"), "icon"), "field": (gen_skin("field"), "ground"),
    "smoke": (gen_skin("smoke"), "smoke"), "misc": (gen_skin("misc"), "icon"),
    "vehicle": (gen_vehicle, "vehicle"), "way": (gen_way, "way"), "way-object": (gen_way_object, "way"),
    "bridge": (gen_bridge, "bridge"), "tunnel": (gen_tunnel, "building"), "crossing": (gen_crossing, "way"),
    "roadsign": (gen_roadsign, "sign"), "building": (gen_building, "building"),
    "factory": (gen_factory, "building"), "tree": (gen_tree, "tree"), "ground_obj": (gen_ground_obj, "tree"),
    "ground": (gen_ground, "ground"), "citycar": (gen_mover("citycar"), "vehicle"),
    "pedestrian": (gen_mover("pedestrian"), "person"),
}


def parallel_map(function, items, jobs):
    if jobs <= 1:
        return [function(item) for item in items]
    with multiprocessing.Pool(jobs) as pool:
        return pool.map(function, items, chunksize=1)


def generate(out_dir, scale, tile, seed, types, profile, jobs):
    p = Pack(tile, seed, profile)
    counts = MINI_COUNTS if profile == "mini" else BENCH_COUNTS
    templates_per_kind = 6 if profile == "mini" else (48 if tile == 64 else 24)
    jobs_list = []
    for kind in KINDS:
        for i in range(templates_per_kind):
            jobs_list.append((kind, tile, crc("%s/%d/%d/%d" % (kind, tile, seed, i)), profile == "mini"))
    variant_lists = parallel_map(make_variants, jobs_list, jobs)
    # Template indices by kind; the variants list is indexed by template.
    k = 0
    for kind in KINDS:
        p.templates[kind] = list(range(k, k + templates_per_kind))
        k += templates_per_kind

    os.makedirs(os.path.join(out_dir, "images"), exist_ok=True)
    dat_files = []
    for typ in TYPE_ORDER:
        if typ not in types:
            continue
        gen, kind = GENERATORS[typ]
        total, per_file = counts[typ]
        total = max(1, int(round(total * scale * TILE_FACTOR[tile]))) if profile == "bench" else total
        p.names.setdefault(typ, [])
        for f in range(0, total, per_file):
            fname = "%s_%03d" % (typ.replace("-", "_"), f // per_file)
            st = {}
            if kind:
                st = {"a": p.stream(fname + "_a", kind), "b": p.stream(fname + "_b", kind, wide=False),
                      "c": p.stream(fname + "_c", kind, wide=False),
                      "icons": p.stream(fname + "_icons", "icon", wide=False)}
            blocks = []
            for i in range(f, min(total, f + per_file)):
                name = "%s_%05d" % (typ.replace("-", "_"), i)
                blocks.append(obj_block(gen(p, name, st)))
                p.names[typ].append(name)
            path = os.path.join(out_dir, fname + ".dat")
            with open(path, "w") as fh:
                fh.write("# Generated by bench/gen_pack.py\n" + "".join(blocks))
            dat_files.append(path)

    render_jobs = []
    for i, sh in enumerate(p.sheets):
        rows = (len(sh.slots) + sh.cols - 1) // sh.cols
        render_jobs.append((os.path.join(out_dir, "images", sh.name + ".png"), sh.cols * tile, rows, sh.slots,
                            tile, crc("%s/%d" % (sh.name, seed))))
    # Workers are forked after this, so they see the variants without copying.
    _init_worker(variant_lists)
    sizes = parallel_map(render_sheet, render_jobs, jobs)

    with open(os.path.join(out_dir, "MANIFEST"), "w") as fh:
        for path in dat_files:
            fh.write("dat %s %d\n" % (os.path.relpath(path, out_dir), os.path.getsize(path)))
        for path, size in sizes:
            fh.write("png %s %d\n" % (os.path.relpath(path, out_dir), size))
    tiles = sum(len(sh.slots) for sh in p.sheets)
    objects = sum(len(v) for v in p.names.values())
    pixels = sum(((len(sh.slots) + sh.cols - 1) // sh.cols) * sh.cols * tile * tile for sh in p.sheets)
    print("gen_pack: %d objects in %d files, %d sheets, %d tiles, %.1f Mpixels, %.1f MB of PNG" %
          (objects, len(dat_files), len(p.sheets), tiles, pixels / 1e6, sum(s for _, s in sizes) / 1e6))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out_dir")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--tile", type=int, default=64, choices=[64, 128])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--types", default=",".join(TYPE_ORDER),
                    help="comma-separated object keywords to generate")
    ap.add_argument("--profile", default="bench", choices=["bench", "mini"])
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = ap.parse_args()
    types = set(t for t in a.types.split(",") if t)
    unknown = types - set(TYPE_ORDER)
    if unknown:
        sys.exit("gen_pack: unknown types: " + ", ".join(sorted(unknown)))
    generate(a.out_dir, a.scale, a.tile, a.seed, types, a.profile, a.jobs)


if __name__ == "__main__":
    main()
