#!/usr/bin/env python3
"""Writes the benchmark images into the folder given as the only argument.

  photo_rgba_2048.png        2048 x 2048 RGBA, photo-like (smooth gradients, noise, shapes, soft alpha)
  photo_rgb_2048.png         2048 x 2048 RGB, photo-like
  screenshot_pal_1280.png    1280 x 1024, 8-bit palette: flat panels, text-like glyph rows, a gradient bar
  icon_rgba_32.png           32 x 32 RGBA icon
  adam7_rgba_1024.png        1024 x 1024 RGBA, photo-like, Adam7 interlaced
  icon_bgra_32.ico           the 32 x 32 icon's pixels as a 32-bit icon file (no PNG inside)
  cursor_bgra_16.cur         16 x 16 32-bit cursor, hot spot (1, 1)

Beside each PNG: NAME.idat, its IDAT data concatenated (one zlib stream), and one line per image in
inflate_cases.txt: "NAME.idat RAWSIZE", the size of the filtered scanlines the stream inflates to.

Pure standard library (zlib, struct, random), deterministic, zlib level 6. Rows are built and
filtered with whole-row operations (bytes.translate, map over operator functions) so the whole set
takes well under a minute.
"""

import itertools
import math
import operator
import os
import random
import struct
import sys
import zlib

IDENT = bytes(range(256))  # IDENT[-k] == (-k) & 255: maps differences to bytes without a loop
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(folder, name, width, height, color_type, scanlines, palette=None, interlace=0):
    stream = zlib.compress(scanlines, 6)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, interlace)
    parts = [b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", ihdr)]
    if palette is not None:
        parts.append(chunk(b"PLTE", palette))
    for off in range(0, len(stream), 65536):  # split like common encoders do
        parts.append(chunk(b"IDAT", stream[off:off + 65536]))
    parts.append(chunk(b"IEND", b""))
    with open(os.path.join(folder, name + ".png"), "wb") as f:
        f.write(b"".join(parts))
    with open(os.path.join(folder, name + ".idat"), "wb") as f:
        f.write(stream)
    return "%s.idat %d\n" % (name, len(scanlines))


# ---- filters, whole rows at a time ----------------------------------------------------------

def f_sub(row, prev, bpp):
    left = bytes(bpp) + row[:-bpp]
    return bytes(map(IDENT.__getitem__, map(operator.sub, row, left)))


def f_up(row, prev, bpp):
    return bytes(map(IDENT.__getitem__, map(operator.sub, row, prev)))


def f_avg(row, prev, bpp):
    left = bytes(bpp) + row[:-bpp]
    avg = map(operator.rshift, map(operator.add, left, prev), itertools.repeat(1))
    return bytes(map(IDENT.__getitem__, map(operator.sub, row, avg)))


def f_paeth(row, prev, bpp):
    left = bytes(bpp) + row[:-bpp]
    upleft = bytes(bpp) + prev[:-bpp]
    out = bytearray(len(row))
    for i, (x, a, b, c) in enumerate(zip(row, left, prev, upleft)):
        pa = abs(b - c)
        pb = abs(a - c)
        pc = abs(a + b - c - c)
        if pa <= pb and pa <= pc:
            out[i] = (x - a) & 255
        elif pb <= pc:
            out[i] = (x - b) & 255
        else:
            out[i] = (x - c) & 255
    return bytes(out)


FILTERS = [lambda r, p, b: r, f_sub, f_up, f_avg, f_paeth]


def filter_rows(rows, bpp, rng, weights):
    """Filters each row with a type drawn from weights (None, Sub, Up, Average, Paeth)."""
    out = []
    prev = bytes(len(rows[0])) if rows else b""
    for row in rows:
        t = rng.choices(range(5), weights)[0]
        out.append(bytes([t]) + FILTERS[t](row, prev, bpp))
        prev = row
    return b"".join(out)


def filter_best(rows, bpp):
    """The usual encoder heuristic: the filter with the smallest sum of signed residuals."""
    out = []
    prev = bytes(len(rows[0])) if rows else b""
    for row in rows:
        best = None
        for t, f in enumerate(FILTERS):
            data = f(row, prev, bpp)
            cost = sum(min(v, 256 - v) for v in data)
            if best is None or cost < best[0]:
                best = (cost, t, data)
        out.append(bytes([best[1]]) + best[2])
        prev = row
    return b"".join(out)


# ---- photo-like rows ------------------------------------------------------------------------

PHOTO_FILTER_WEIGHTS = [5, 20, 30, 15, 30]


class Photo:
    """Smooth gradients drifting across the frame, sensor-like noise in the low four bits, shapes
    (mostly textured, a few perfectly flat) and, for RGBA, soft alpha shapes over an opaque
    background."""

    def __init__(self, width, height, channels, seed):
        self.w, self.h, self.c = width, height, channels
        rng = random.Random(seed)
        self.rng = rng
        span = width + height
        cols = []
        for ch in range(min(channels, 3)):
            p1, p2, p3 = rng.random() * 6.3, rng.random() * 6.3, rng.random() * 6.3
            f1, f2 = 150 + rng.random() * 150, 40 + rng.random() * 40
            cols.append(bytes(int(118 + 70 * math.sin(x / f1 + p1) + 35 * math.sin(x / f2 + p2)
                                  + 10 * math.sin(x / 9.0 + p3)) for x in range(span)))
        base = bytearray(span * channels)
        for ch in range(min(channels, 3)):
            base[ch::channels] = cols[ch]
        if channels == 4:
            base[3::4] = bytes([240]) * span
        self.base = bytes(base)
        self.noise = rng.randbytes(1 << 21).translate(bytes(v & 15 for v in range(256)))
        self.row_shift = [int(28 * math.sin(y / 71.0) + 12 * math.sin(y / 13.0)) for y in range(height)]
        self.tables = {}
        self.shapes = []
        for _ in range(max(6, (width * height) >> 17)):
            cx, cy = rng.randrange(width), rng.randrange(height)
            r = rng.randrange(max(4, width // 40), max(8, width // 6))
            color = bytes(rng.randrange(256) for _ in range(channels))
            if channels == 4:
                color = color[:3] + b"\xff"
            self.shapes.append((rng.random() < 0.15, rng.random() < 0.5, cx, cy, r, color))
        self.alpha_shapes = []
        if channels == 4:
            for _ in range(max(3, (width * height) >> 19)):
                self.alpha_shapes.append((rng.randrange(width), rng.randrange(height),
                                          rng.randrange(width // 16, width // 4)))

    def table(self, shift):
        t = self.tables.get(shift)
        if t is None:
            t = bytes(min(240, max(0, v + shift)) for v in range(256))
            self.tables[shift] = t
        return t

    def row(self, y):
        w, c = self.w, self.c
        off = ((y * 5) // 7) * c
        base = self.base[off:off + w * c].translate(self.table(self.row_shift[y]))
        n = ((y * 7919) % ((len(self.noise) - w * c) // c)) * c
        row = bytearray(map(operator.add, base, self.noise[n:n + w * c]))
        for flat, circle, cx, cy, r, color in self.shapes:
            dy = y - cy
            if abs(dy) >= r:
                continue
            half = int(math.sqrt(r * r - dy * dy)) if circle else r
            x0, x1 = max(0, cx - half), min(w, cx + half)
            if x0 >= x1:
                continue
            if flat:  # a few areas without any noise, like clipped highlights
                row[x0 * c:x1 * c] = color * (x1 - x0)
            else:  # textured: the gradient at a quarter of its contrast, tinted
                seg = bytes(row[x0 * c:x1 * c]).translate(self.table(color[0] // 3 - 60))
                row[x0 * c:x1 * c] = seg
        if c == 4:
            alpha = bytearray(b"\xff") * w
            for cx, cy, r in self.alpha_shapes:
                dy = y - cy
                if abs(dy) >= r:
                    continue
                half = int(math.sqrt(r * r - dy * dy))
                x0, x1 = max(0, cx - half), min(w, cx + half)
                if x0 < x1:
                    alpha[x0:x1] = bytes(64 + (abs(x - cx) * 191) // max(1, half) for x in range(x0, x1))
            row[3::4] = alpha
        return bytes(row)


def photo(folder, name, size, channels, seed):
    p = Photo(size, size, channels, seed)
    rows = [p.row(y) for y in range(size)]
    data = filter_rows(rows, channels, random.Random(seed + 1), PHOTO_FILTER_WEIGHTS)
    return write_png(folder, name, size, size, 6 if channels == 4 else 2, data)


def adam7(folder, name, size, seed):
    p = Photo(size, size, 4, seed)
    full = [p.row(y) for y in range(size)]
    rng = random.Random(seed + 1)
    parts = []
    for x0, y0, dx, dy in ADAM7:
        if x0 >= size or y0 >= size:
            continue
        rows = []
        for y in range(y0, size, dy):
            src = full[y]
            n = len(range(x0, size, dx))
            out = bytearray(n * 4)
            for ch in range(4):
                out[ch::4] = src[x0 * 4 + ch::dx * 4]
            rows.append(bytes(out))
        parts.append(filter_rows(rows, 4, rng, PHOTO_FILTER_WEIGHTS))
    return write_png(folder, name, size, size, 6, b"".join(parts), interlace=1)


# ---- palette screenshot ---------------------------------------------------------------------

def screenshot(folder, name, width, height, seed):
    rng = random.Random(seed)
    palette = bytearray()
    for i in range(256):
        if i < 64:  # greys for panels and text
            palette += bytes([i * 4, i * 4, i * 4])
        else:
            palette += bytes(rng.randrange(256) for _ in range(3))
    pixels = [bytearray([62]) * width for _ in range(height)]  # light desktop
    glyphs = [[rng.getrandbits(6) for _ in range(9)] for _ in range(96)]  # 6 x 9 cells

    def fill(x0, y0, x1, y1, v):
        for y in range(max(0, y0), min(height, y1)):
            pixels[y][max(0, x0):min(width, x1)] = bytes([v]) * (min(width, x1) - max(0, x0))

    for _ in range(9):  # windows: frame, title bar gradient, body with text lines
        x0, y0 = rng.randrange(0, width - 300), rng.randrange(0, height - 200)
        x1, y1 = min(width, x0 + rng.randrange(300, 700)), min(height, y0 + rng.randrange(200, 600))
        fill(x0, y0, x1, y1, 20)
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 60)
        for y in range(y0 + 1, y0 + 22):
            if y < height:
                row = pixels[y]
                for x in range(x0 + 1, x1 - 1):
                    row[x] = 64 + ((x - x0) * 40) // (x1 - x0)
        ty = y0 + 30
        while ty + 12 < y1:
            tx = x0 + 8
            words = rng.randrange(3, 12)
            for _ in range(words):
                for _ in range(rng.randrange(2, 10)):
                    if tx + 7 >= x1:
                        break
                    g = glyphs[rng.randrange(96)]
                    for gy in range(9):
                        bits = g[gy]
                        row = pixels[ty + gy]
                        for gx in range(6):
                            if bits >> gx & 1:
                                row[tx + gx] = 2
                    tx += 7
                tx += 7
            ty += 14
        for _ in range(rng.randrange(0, 4)):  # icons / buttons in accent colours
            bx, by = rng.randrange(x0, x1 - 40), rng.randrange(y0, y1 - 24)
            fill(bx, by, bx + 40, by + 24, rng.randrange(64, 256))
    data = b"".join(b"\x00" + bytes(r) for r in pixels)  # palette images: filter None throughout
    return write_png(folder, name, width, height, 3, data, palette=bytes(palette))


# ---- icon -----------------------------------------------------------------------------------

def icon_pixels(size):
    """Rows of straight RGBA, top row first: a soft-edged disc in a gradient."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            d = math.hypot(x - (size - 1) / 2, y - (size - 1) / 2)
            a = max(0, min(255, int((size / 2 - 1.5 - d) * 255)))
            shade = int(200 - 4 * y + 2 * x) & 255
            row += bytes([shade, 90 + 3 * y, 240 - 5 * x if x < 48 else 0, a])
        rows.append(bytes(row))
    return rows


def icon_file(folder, name, size, kind, hotspot=(0, 0)):
    """A one-image ICO (kind 1) or CUR (kind 2) file: 32-bit BGRA rows bottom-up, then the AND mask."""
    rows = icon_pixels(size)
    xor = b"".join(bytes(v for i in range(0, len(r), 4) for v in (r[i + 2], r[i + 1], r[i], r[i + 3]))
                   for r in reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytearray()
    for r in reversed(rows):
        bits = bytearray(mask_row)
        for x in range(size):
            if r[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + bytes(and_mask)
    planes, bits = (1, 32) if kind == 1 else hotspot
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, planes, bits, len(image), 6 + 16)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(struct.pack("<HHH", 0, kind, 1) + entry + image)


def icon(folder, name):
    rows = []
    for y in range(32):
        row = bytearray()
        for x in range(32):
            d = math.hypot(x - 15.5, y - 15.5)
            a = max(0, min(255, int((14.5 - d) * 255)))
            shade = int(200 - 4 * y + 2 * x) & 255
            row += bytes([shade, 90 + 3 * y, 240 - 5 * x if x < 48 else 0, a])
        rows.append(bytes(row))
    return write_png(folder, name, 32, 32, 6, filter_best(rows, 4))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_bench_images.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    index = [
        photo(folder, "photo_rgba_2048", 2048, 4, 1001),
        photo(folder, "photo_rgb_2048", 2048, 3, 2002),
        screenshot(folder, "screenshot_pal_1280", 1280, 1024, 3003),
        icon(folder, "icon_rgba_32"),
        adam7(folder, "adam7_rgba_1024", 1024, 4004),
    ]
    icon_file(folder, "icon_bgra_32.ico", 32, 1)
    icon_file(folder, "cursor_bgra_16.cur", 16, 2, (1, 1))
    with open(os.path.join(folder, "inflate_cases.txt"), "w") as f:
        f.writelines(index)


if __name__ == "__main__":
    main()
