#!/usr/bin/env python3
"""Draws Velmora's pictures and writes them in the formats the program embeds.

Outputs (into assets/ beside this script's parent unless a folder is given):
  velmora.ico        application icon: 48, 32, 24 and 16 pixels, 256 colours each
  main_window.ico    the main window's icon: 32 x 32, 256 colours
  pointing_hand.cur  32 x 32, 16 colours, hot spot at the top-left corner
  link.gif           16 x 16 picture beside the link label
  logo.png           128 x 128 RGBA, 8 bits per sample (colour type 6)

Only the standard library is used, and the output is byte-for-byte the same on every run.
"""
import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------- drawing


class Canvas:
    """Straight-alpha RGBA floats (0..1), drawn with 4 x 4 supersampled coverage."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(w)] for _ in range(h)]

    def fill(self, inside, colour, samples=4):
        """Paints `colour(x, y)` (RGBA) over every pixel, weighted by how much of it `inside` covers."""
        step = 1.0 / samples
        for y in range(self.h):
            for x in range(self.w):
                hit = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside(x + (sx + 0.5) * step, y + (sy + 0.5) * step):
                            hit += 1
                if hit:
                    cov = hit / (samples * samples)
                    r, g, b, a = colour(x + 0.5, y + 0.5)
                    self.over(x, y, (r, g, b, a * cov))

    def over(self, x, y, src):
        sr, sg, sb, sa = src
        dr, dg, db, da = self.px[y][x]
        oa = sa + da * (1 - sa)
        if oa <= 0:
            self.px[y][x] = (0.0, 0.0, 0.0, 0.0)
            return
        mix = lambda s, d: (s * sa + d * da * (1 - sa)) / oa
        self.px[y][x] = (mix(sr, dr), mix(sg, dg), mix(sb, db), oa)

    def rgba8(self):
        q = lambda v: max(0, min(255, int(round(v * 255))))
        return [[tuple(q(c) for c in p) for p in row] for row in self.px]


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def solid(r, g, b, a=1.0):
    return lambda x, y: (r, g, b, a)


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = min(1.0, max(0.0, (y - y0) / max(1e-6, y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return colour


def draw_drive(c, s, ox=0.0, oy=0.0):
    """A hard-disk drive with a check mark, in a box of s x s pixels at (ox, oy)."""
    k = s / 32.0
    X = lambda v: ox + v * k
    Y = lambda v: oy + v * k
    # soft shadow, then the body with a light top and darker bottom
    c.fill(rounded_rect(X(3), Y(11), X(31), Y(28), 3 * k), solid(0, 0, 0, 0.35))
    c.fill(rounded_rect(X(1), Y(9), X(29), Y(26), 3 * k),
           vertical((0.86, 0.88, 0.92, 1), (0.45, 0.48, 0.55, 1), Y(9), Y(26)))
    c.fill(rounded_rect(X(3), Y(18), X(27), Y(24), 1.5 * k), solid(0.25, 0.27, 0.32))
    c.fill(circle(X(24), Y(21), 1.6 * k), solid(0.2, 0.95, 0.3))
    # the check mark on a blue disc: "this drive gets checked"
    c.fill(circle(X(21), Y(9), 9 * k), vertical((0.25, 0.55, 1.0, 1), (0.05, 0.25, 0.75, 1), Y(0), Y(18)))
    c.fill(polygon([(X(16), Y(9)), (X(19), Y(12.5)), (X(26), Y(4.5)), (X(27.5), Y(6)), (X(19), Y(15.5)),
                    (X(14.5), Y(10.5))]), solid(1, 1, 1))


# ---------------------------------------------------------------- palettes


def palette_256():
    """A 6 x 6 x 6 colour cube and 40 greys: every colour of the pictures lands near one of them."""
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(int(round(i * 255 / 41)),) * 3 for i in range(1, 41)]
    return pal


def nearest(pal, rgb, cache={}):
    key = (id(pal), rgb)
    if key not in cache:
        cache[key] = min(range(len(pal)),
                         key=lambda i: sum((pal[i][j] - rgb[j]) ** 2 for j in range(3)))
    return cache[key]


def flatten(rgba, background=(0, 0, 0)):
    """Straight alpha onto `background`, for the visible part of a masked (1-bit transparency) image."""
    a = rgba[3] / 255.0
    return tuple(int(round(rgba[i] * a + background[i] * (1 - a))) for i in range(3))


# ---------------------------------------------------------------- ICO and CUR


def dib_image(rows, pal, bpp, opaque):
    """BITMAPINFOHEADER, palette, colour rows and AND mask of one icon image; rows are top-down."""
    h, w = len(rows), len(rows[0])
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bpp, 0, 0, 0, 0, len(pal), 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in pal)
    stride = ((w * bpp + 31) // 32) * 4
    mask_stride = ((w + 31) // 32) * 4
    xor, mask = b'', b''
    for y in reversed(range(h)):  # bottom-up
        line = bytearray(stride)
        bits = bytearray(mask_stride)
        for x in range(w):
            idx = rows[y][x]
            if bpp == 8:
                line[x] = idx
            else:
                line[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            if not opaque[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(line)
        mask += bytes(bits)
    return header + palette + xor + mask


def write_icon_file(path, images, kind=1, hotspot=(0, 0)):
    """images: list of (width, height, colour count, bpp, bytes). kind 1 = icon, 2 = cursor."""
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for (w, h, colours, bpp, data) in images:
        planes_or_x, bits_or_y = (1, bpp) if kind == 1 else hotspot
        out += struct.pack('<BBBBHHII', w % 256, h % 256, colours % 256, 0, planes_or_x, bits_or_y,
                           len(data), offset + len(body))
        body += data
    with open(path, 'wb') as f:
        f.write(out + body)


def icon_image(size, pal):
    c = Canvas(size, size)
    draw_drive(c, size)
    px = c.rgba8()
    rows = [[nearest(pal, flatten(p)) if p[3] >= 128 else 0 for p in row] for row in px]
    opaque = [[p[3] >= 128 for p in row] for row in px]
    return (size, size, 0, 8, dib_image(rows, pal, 8, opaque))


# The pointing hand, 32 x 32: '#' outline, '.' fill, ' ' transparent. The fingertip's corner is the
# cursor's top-left pixel, where the hot spot is.
HAND = [
    "###",
    "#..#",
    "#..#",
    "#..#",
    "#..#",
    "#..####",
    "#..#..####",
    "#..#..#..###",
    "#..#..#..#..#",
    "#..#..#..#..#",
    "#...........#",
    "#...........#",
    "#...........#",
    " #.........#",
    " #.........#",
    "  #.......#",
    "  #.......#",
    "  #########",
]
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def hand_cursor():
    size = 32
    art = [row.ljust(size) for row in HAND] + [' ' * size] * (size - len(HAND))
    rows = [[0 if ch == '#' else 15 if ch == '.' else 0 for ch in line] for line in art]
    opaque = [[ch != ' ' for ch in line] for line in art]
    return (size, size, 16, 4, dib_image(rows, VGA16, 4, opaque))


# ---------------------------------------------------------------- GIF


def lzw_encode(indices, min_bits):
    """GIF's variable-length LZW. Codes are packed least significant bit first."""
    clear, end = 1 << min_bits, (1 << min_bits) + 1
    codes = []
    width = min_bits + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    out_bits, acc, nacc = bytearray(), 0, 0

    def emit(code, nbits):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += nbits
        while nacc >= 8:
            out_bits.append(acc & 0xFF)
            acc >>= 8
            nacc -= 8

    emit(clear, width)
    run = (indices[0],)
    for k in indices[1:]:
        grown = run + (k,)
        if grown in table:
            run = grown
            continue
        emit(table[run], width)
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code, width = end + 1, min_bits + 1
        run = (k,)
    emit(table[run], width)
    emit(end, width)
    if nacc:
        out_bits.append(acc & 0xFF)
    return bytes(out_bits)


def write_gif(path, rows, pal):
    h, w = len(rows), len(rows[0])
    bits = max(1, (len(pal) - 1).bit_length())
    pal = pal + [(0, 0, 0)] * ((1 << bits) - len(pal))
    out = b'GIF89a' + struct.pack('<HHBBB', w, h, 0x80 | (bits - 1), 0, 0)
    out += b''.join(bytes(c) for c in pal)
    out += b',' + struct.pack('<HHHHB', 0, 0, w, h, 0)
    min_bits = max(2, bits)
    data = lzw_encode([i for row in rows for i in row], min_bits)
    out += bytes([min_bits])
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    out += b'\x00;'
    with open(path, 'wb') as f:
        f.write(out)


# A rounded blue square with a white "f": the link to the maker's page.
LINK = [
    " BBBBBBBBBBBBBB ",
    "BBBBBBBBBBBBBBBB",
    "BBBBBBBBBBWWWWBB",
    "BBBBBBBBBWWWWWBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBWWWWWWBBB",
    "BBBBBBBWWWWWWBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    "BBBBBBBBBWWBBBBB",
    " BBBBBBBBWWBBBB ",
]


def link_picture():
    # index 0: the window's button-face grey, so the rounded corners blend with the form
    pal = [(212, 208, 200), (59, 89, 152), (255, 255, 255)]
    rows = [[{' ': 0, 'B': 1, 'W': 2}[ch] for ch in line] for line in LINK]
    return rows, pal


# ---------------------------------------------------------------- PNG


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png_rgba(path, px):
    h, w = len(px), len(px[0])
    raw = b''.join(b'\x00' + bytes(v for p in row for v in p) for row in px)
    out = b'\x89PNG\r\n\x1a\n'
    out += png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
    out += png_chunk(b'IDAT', zlib.compress(raw, 9))
    out += png_chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(out)


def logo():
    size = 128
    c = Canvas(size, size)
    # a soft drop shadow made of fading rings, then a glossy badge with the drive in it
    for i in range(8, 0, -1):
        c.fill(circle(66, 68, 56 + i), solid(0, 0, 0, 0.035), samples=2)
    c.fill(circle(64, 64, 58), vertical((0.30, 0.62, 1.0, 1), (0.04, 0.22, 0.62, 1), 6, 122))
    c.fill(circle(64, 64, 52), vertical((0.95, 0.97, 1.0, 1), (0.78, 0.84, 0.93, 1), 12, 116))
    draw_drive(c, 80, 24, 26)
    # gloss: a translucent white cap over the top half
    c.fill(lambda x, y: (x - 64) ** 2 + (y - 64) ** 2 <= 58 * 58 and (x - 64) ** 2 / 2.2 + (y - 30) ** 2 <= 34 * 34,
           solid(1, 1, 1, 0.28))
    return c.rgba8()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'assets')
    os.makedirs(out, exist_ok=True)
    pal = palette_256()
    write_icon_file(os.path.join(out, 'velmora.ico'), [icon_image(s, pal) for s in (48, 32, 24, 16)])
    write_icon_file(os.path.join(out, 'main_window.ico'), [icon_image(32, pal)])
    write_icon_file(os.path.join(out, 'pointing_hand.cur'), [hand_cursor()], kind=2, hotspot=(0, 0))
    rows, pal16 = link_picture()
    write_gif(os.path.join(out, 'link.gif'), rows, pal16)
    write_png_rgba(os.path.join(out, 'logo.png'), logo())


if __name__ == '__main__':
    main()
