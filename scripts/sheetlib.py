"""What the sheet generators in this folder share: the PNG writer, sheets put
together from square tiles, and the tile of the diamond view with its drawing
helpers. Not run on its own; the scripts import it (standard library only).

A pixel is an int 0xRRGGBB. A tile is a flat list of size x size pixels, row by
row, or a Tile, whose pixels are in `px`.
"""
import struct
import zlib

TILE = 64
TRANSPARENT = 0xE7FFFF

# The diamond view: the ground diamond spans the lower half of a tile, and the
# directions north, east, south and west point at the midpoints of its
# upper-right, lower-right, lower-left and upper-left edges.
CENTRE = (32, 48)
EDGE = {"n": (48, 40), "e": (48, 56), "s": (16, 56), "w": (16, 40)}


def write_png(path, width, height, pixels):
    """Writes an 8-bit RGB PNG (no filter, best compression) of `pixels`, row by row."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for p in pixels[y * width:(y + 1) * width]:
            raw += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                + chunk(b"IEND", b""))


def write_sheet(path, rows, size=TILE):
    """Writes a sheet from rows of tiles of size x size pixels; short rows are
    padded with transparent tiles."""
    rows = [[t.px if isinstance(t, Tile) else t for t in r] for r in rows]
    columns = max(len(r) for r in rows)
    empty = [TRANSPARENT] * (size * size)
    pixels = []
    for tiles in rows:
        tiles = tiles + [empty] * (columns - len(tiles))
        for y in range(size):
            for tile in tiles:
                pixels += tile[y * size:(y + 1) * size]
    write_png(path, columns * size, len(rows) * size, pixels)


class Tile:
    """A 64 x 64 tile on the transparent colour, drawn with clipping at its border."""

    def __init__(self):
        self.px = [TRANSPARENT] * (TILE * TILE)

    def dot(self, x, y, colour):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < TILE and 0 <= y < TILE:
            self.px[y * TILE + x] = colour

    def line(self, a, b, colour, width=1):
        """A line from a to b, `width` pixels thick."""
        steps = int(max(abs(b[0] - a[0]), abs(b[1] - a[1]), 1)) * 2
        r = (width - 1) / 2
        for i in range(steps + 1):
            t = i / steps
            x, y = a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t
            for dy in range(-int(r), int(r) + 1):
                for dx in range(-int(r), int(r) + 1):
                    if dx * dx + dy * dy <= r * r + 0.5:
                        self.dot(x + dx, y + dy, colour)

    def box(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.dot(x, y, colour)


def symbol(colour, inner):
    """The cursor or icon tile of a way-like object: a square in a square."""
    t = Tile()
    t.box(8, 8, 55, 55, colour)
    t.box(16, 16, 47, 47, inner)
    return t
