#!/usr/bin/env python3
"""Draws the pictures of docs/definitions.md: for every object type of the
example pack, each image of its examples as `paksmith SHOW` draws it, labelled
with the key it came from.

    make_doc_pictures.py --paksmith BIN [--check]

For each object type the image references of its example objects are put, in
the order of their keys in the definition file, into one menu skin, compiled
and shown with SHOW on tiles of 64 pixels; each image's square is cut out of
SHOW's picture into docs/pictures/<type>/<object>/<key>.png, and a table of
them goes into the type's section of docs/definitions.md, between the marks
<!-- pictures of TYPE --> and <!-- end of pictures -->. With --check nothing is
written: the script says what differs from the committed files (tables, and
pictures by their pixels) and fails.
Standard library only.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLES = os.path.join(ROOT, "examples")
DOC = os.path.join(ROOT, "docs", "definitions.md")
PICTURES = os.path.join(ROOT, "docs", "pictures")
TILE = 64
COLUMNS = 4
# The section of definitions.md that describes each type with images.
SKINS = "## Skins: menu, cursor, symbol, field, smoke, misc"
SECTIONS = {"menu": SKINS, "cursor": SKINS, "symbol": SKINS, "field": SKINS, "smoke": SKINS, "misc": SKINS}


def read_objects(path):
    """The objects of a definition file as (type, name, [(key, value)]) in
    file order, read by the program's rules: "#" and lines beginning with a
    blank are comments, a line beginning with "-" ends an object, keys are
    lower case without trailing blanks, and a key's first value wins."""
    objects, pairs = [], []

    def close():
        if pairs:
            values = dict(reversed(pairs))
            objects.append((values.get("obj", ""), values.get("name", ""), pairs[:]))
            pairs.clear()

    with open(path, encoding="latin-1") as f:
        for line in f.read().splitlines():
            if line.startswith("-"):
                close()
            elif line.startswith("#") or line.startswith(" ") or "=" not in line:
                continue
            else:
                key, value = line.split("=", 1)
                key = re.sub(r"\[\s*([^\]]*?)\s*\]", r"[\1]", key.rstrip().lower())
                if key not in (k for k, _ in pairs):
                    pairs.append((key, value))
    close()
    return objects


def is_image_reference(value):
    """Whether a value names a tile: a sheet name, a dot and a number in its
    last path part, after an optional ">" mark and the character after it."""
    if value.startswith(">") and len(value) > 2:
        value = value[2:]
    return re.match(r"[^.]*\.-?\d", value.rsplit("/", 1)[-1]) is not None


def image_keys(pairs):
    """The keys naming images, in file order ("-" and empty values name none,
    and keys such as freightimagetype name goods)."""
    return [(k, v) for k, v in pairs if ("image" in k or k in ("cursor", "icon")) and is_image_reference(v)]


def png_rgba(path):
    """Width, height and rows of RGBA bytes of an 8-bit RGBA PNG or a palette
    PNG (1, 2, 4 or 8 bits a pixel, with or without tRNS), as SHOW writes them."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, width, height, depth, colour, palette, alpha = 8, b"", 0, 0, 8, 6, [], b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (colour == 6 and depth == 8) or colour == 3, "not a picture of SHOW: " + path
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    bits = 32 if colour == 6 else depth
    stride, step = (width * bits + 7) // 8, max(1, bits // 8)
    raw, rows, previous = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if colour == 6:
            rows.append(bytes(line))
            continue
        out = bytearray()
        for x in range(width):
            bit = x * depth
            index = (line[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            out += palette[index] + bytes((alpha[index] if index < len(alpha) else 255,))
        rows.append(bytes(out))
    return width, height, rows


def png_bytes(width, height, rows):
    """An 8-bit RGBA PNG of the rows, unfiltered and fully compressed."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def same_pixels(path, data):
    """Whether the PNG file at `path` holds the pixels of the PNG bytes `data`;
    the bytes themselves may differ with the zlib that compressed them."""
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        f.write(data)
        f.flush()
        return png_rgba(path) == png_rgba(f.name)


def file_name(text):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", text).strip("_")


def draw_type(paksmith, work, kind, entries):
    """SHOW's square of each (object, key, reference) of one type, as PNG bytes."""
    skin = "obj=menu\nname=pictures\n" + "".join(
        "image[%d]=%s\n" % (i, ref) for i, (_, _, ref) in enumerate(entries))
    dat = os.path.join(work, kind + ".dat")
    with open(dat, "w") as f:
        f.write(skin)
    pak = os.path.join(work, kind + ".pak")
    page = os.path.join(work, kind + "-page") + "/"
    for argv in ([paksmith, "QUIET", "PAK", pak, dat],
                 [paksmith, "--show-tile", str(TILE), "QUIET", "SHOW", pak, page]):
        run = subprocess.run(argv, cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("make_doc_pictures: %s failed:\n%s%s" % (" ".join(argv), run.stdout, run.stderr))
    html = open(os.path.join(page, "index.html"), encoding="utf-8").read()
    cells = re.findall(r'<figure class="cell[^"]*"><div class="sq">(.*?)</div>', html)
    assert len(cells) == len(entries), kind
    pictures, decoded = [], {}
    for cell in cells:
        # The drawn part of the image, put back at its place in its square.
        square = [bytearray(TILE * 4) for _ in range(TILE)]
        m = re.search(r'<img class="drawn" src="([^"]+)"[^>]*style="left:(\d+)px;top:(\d+)px;width:(\d+)px;'
                      r'height:(\d+)px;object-position:-(\d+)px -(\d+)px', cell)
        if m:
            if m.group(1) not in decoded:
                decoded[m.group(1)] = png_rgba(os.path.join(page, m.group(1)))
            _, _, rows = decoded[m.group(1)]
            x, y, w, h, left, top = (int(g) for g in m.groups()[1:])
            for r in range(h):
                square[y + r][x * 4:(x + w) * 4] = rows[top + r][left * 4:(left + w) * 4]
        pictures.append(png_bytes(TILE, TILE, [bytes(row) for row in square]))
    return pictures


def table(kind, items):
    """The markdown block of one type: a line saying what it shows, then per
    example object its name and its pictures in rows."""
    lines = ["<!-- pictures of %s -->" % kind,
             "The images of the `%s` examples as `paksmith SHOW` draws them, each on its tile of 64 pixels "
             "under the key it came from (drawn by `scripts/make_doc_pictures.py`):" % kind]
    objects = []
    for obj_name, path, key in items:
        if not objects or objects[-1][0] != obj_name:
            objects.append((obj_name, []))
        objects[-1][1].append((path, key))
    for obj_name, pictures in objects:
        lines += ["", "%s:" % obj_name, "", "|" + " |" * COLUMNS, "|" + "---|" * COLUMNS]
        for at in range(0, len(pictures), COLUMNS):
            row = pictures[at:at + COLUMNS]
            cells = ["![%s](%s)<br>`%s`" % (key, path, key) for path, key in row]
            cells += [""] * (COLUMNS - len(row))
            lines.append("| " + " | ".join(cells) + " |")
    lines.append("<!-- end of pictures -->")
    return "\n".join(lines) + "\n"


def place_blocks(doc, blocks):
    """definitions.md with each type's block at the end of its section,
    replacing the block there before."""
    doc = re.sub(r"<!-- pictures of [^ ]+ -->\n.*?<!-- end of pictures -->\n\n?", "", doc, flags=re.S)
    for kind, block in blocks:
        heading = SECTIONS.get(kind, "## " + kind)
        start = doc.index("\n" + heading + "\n")
        end = doc.find("\n## ", start + 1)
        end = len(doc) if end < 0 else end + 1
        doc = doc[:end].rstrip("\n") + "\n\n" + block + "\n" + doc[end:]
    return doc


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--paksmith", required=True)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    paksmith = os.path.abspath(args.paksmith)

    by_type = {}
    for name in sorted(os.listdir(EXAMPLES)):
        if name.endswith(".dat"):
            for kind, obj_name, pairs in read_objects(os.path.join(EXAMPLES, name)):
                for key, ref in image_keys(pairs):
                    by_type.setdefault(kind, []).append((obj_name, key, ref))

    files, blocks = {}, []
    with tempfile.TemporaryDirectory() as work:
        for sheet in os.listdir(EXAMPLES):
            if sheet.endswith(".png"):
                os.symlink(os.path.join(EXAMPLES, sheet), os.path.join(work, sheet))
        for kind in sorted(by_type):
            entries = by_type[kind]
            items = []
            for (obj_name, key, _), picture in zip(entries, draw_type(paksmith, work, kind, entries)):
                rel = "pictures/%s/%s/%s.png" % (file_name(kind), file_name(obj_name), file_name(key))
                files[rel] = picture
                items.append((obj_name, rel, key))
            blocks.append((kind, table(kind, items)))

    with open(DOC, encoding="utf-8") as f:
        doc = f.read()
    new_doc = place_blocks(doc, blocks)
    on_disk = set()
    for folder, _, names in os.walk(PICTURES):
        for name in names:
            on_disk.add(os.path.relpath(os.path.join(folder, name), os.path.dirname(DOC)))

    if args.check:
        problems = []
        if new_doc != doc:
            problems.append("docs/definitions.md: the pictures' tables differ")
        for rel in sorted(set(files) | on_disk):
            path = os.path.join(os.path.dirname(DOC), rel)
            if rel not in files:
                problems.append("docs/%s: no image of the examples is drawn there any more" % rel)
            elif rel not in on_disk or not same_pixels(path, files[rel]):
                problems.append("docs/%s: missing or different" % rel)
        if problems:
            print("\n".join(problems))
            print("make_doc_pictures: the pictures are not current; run scripts/make_doc_pictures.py "
                  "--paksmith build/paksmith")
            sys.exit(1)
        return

    shutil.rmtree(PICTURES, ignore_errors=True)
    for rel, data in files.items():
        path = os.path.join(os.path.dirname(DOC), rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(DOC, "w", encoding="utf-8") as f:
        f.write(new_doc)
    print("make_doc_pictures: %d pictures of %d object types" % (len(files), len(blocks)))


if __name__ == "__main__":
    main()
