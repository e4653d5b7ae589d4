#!/usr/bin/env python3
"""Makes Tappero's pictures and icon from code, deterministically (Python standard library only).

Usage: make_assets.py OUTDIR [--linux-icons]
Writes into OUTDIR:
  tappero.ico      the program icon (16 to 64 px, 32-bit with alpha): a crosshair on an orange tile
  floppy.bmp       the settings load offer, a floppy disk, 128 x 128, 32-bit BGRA (straight alpha), bottom-up
  help.bmp         the round orange question mark, shown 24 x 24, stored at 48 x 48 for scaled displays
  help_hover.bmp   the same, darker, for the pointer hovering over it
and with --linux-icons also the icon for the desktop's menus and docks:
  tappero-48.png, tappero-128.png, tappero-256.png   the icon at those sizes (RGBA)
  tappero.svg      the same shapes as a scalable picture

Shapes are signed distance functions (negative inside, in pixels); a pixel is covered by
clamp(0.5 - distance), which gives one pixel of smooth edge at every size.
"""
import math
import os
import struct
import sys
import zlib


# ---- files ----

def bmp32(width, height, pixels):
    """pixels: rows top to bottom of (r, g, b, a). Returns a BITMAPINFOHEADER 32-bit DIB file."""
    data = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            data += bytes((b, g, r, a))
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(header) + len(data), 0, 0, 14 + len(header)) + header + data


def ico(images):
    """images: list of (size, rows). Returns an .ico with 32-bit DIB entries."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, rows in images:
        xor = bytearray()
        for row in reversed(rows):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_row = ((size + 31) // 32) * 4
        blob = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor), 0, 0, 0, 0) + xor + bytes(mask_row * size)
        entries.append(struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack('<HHH', 0, 1, len(images)) + b''.join(entries) + b''.join(blobs)


def png(rows):
    """rows: top to bottom of (r, g, b, a). Returns an 8-bit RGBA PNG file."""
    height, width = len(rows), len(rows[0])
    raw = b''.join(b'\0' + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


# ---- shapes (distance functions of a point) ----

def rounded_box(x0, y0, x1, y1, radius):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def disc(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def segment(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = 0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2
    return d


def arc(cx, cy, radius, start_deg, end_deg, width):
    """A stroked arc from start to end angle (degrees, y pointing down), round ends."""
    ends = [(cx + radius * math.cos(math.radians(a)), cy + radius * math.sin(math.radians(a))) for a in (start_deg, end_deg)]

    def d(x, y):
        angle = math.degrees(math.atan2(y - cy, x - cx))
        while angle < start_deg:
            angle += 360
        if angle <= end_deg:
            return abs(math.hypot(x - cx, y - cy) - radius) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return d


def ring(cx, cy, radius, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) - width / 2


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def half_plane(ax, ay, bx, by):
    """Inside is left of the directed line a -> b (y down: the side the line turns towards)."""
    nx, ny = by - ay, -(bx - ax)
    n = math.hypot(nx, ny)
    return lambda x, y: ((x - ax) * nx + (y - ay) * ny) / n


def inset(shape, amount):
    return lambda x, y: shape(x, y) + amount


# ---- painting ----

class Picture:
    def __init__(self, size):
        self.size = size
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]  # premultiplied floats

    def paint(self, shape, colour, alpha=1.0):
        """colour: (r, g, b) or a function (x, y) -> (r, g, b)."""
        for y in range(self.size):
            row = self.px[y]
            for x in range(self.size):
                cover = 0.5 - shape(x + 0.5, y + 0.5)
                if cover <= 0:
                    continue
                a = min(cover, 1.0) * alpha
                r, g, b = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                pr, pg, pb, pa = row[x]
                k = 1 - a
                row[x] = (r * a + pr * k, g * a + pg * k, b * a + pb * k, a + pa * k)

    def rows(self):
        out = []
        for row in self.px:
            line = []
            for r, g, b, a in row:
                if a <= 0:
                    line.append((0, 0, 0, 0))
                else:
                    line.append(tuple(max(0, min(255, round(c / a))) for c in (r, g, b)) + (max(0, min(255, round(a * 255))),))
            out.append(line)
        return out


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return colour


# ---- the pictures ----

def floppy():
    p = Picture(128)
    body = subtract(rounded_box(8, 8, 120, 120, 9), half_plane(128, 28, 100, 0))
    p.paint(inset(body, -1), (0, 0, 0), 0.25)  # soft edge shadow
    p.paint(body, (22, 40, 84))
    p.paint(inset(body, 3), vertical((70, 118, 200), (38, 70, 138), 8, 120))
    # Metal shutter with its window.
    shutter = rounded_box(34, 6, 96, 48, 3)
    p.paint(shutter, (96, 104, 118))
    p.paint(inset(shutter, 2), vertical((236, 239, 244), (176, 183, 195), 6, 48))
    p.paint(rounded_box(72, 14, 86, 40, 2), (52, 60, 74))
    # Label with a red head and ruled lines.
    label = rounded_box(22, 62, 106, 116, 4)
    p.paint(label, (200, 206, 214))
    p.paint(inset(label, 1.5), (252, 252, 248))
    p.paint(intersect(inset(label, 1.5), lambda x, y: y - 73), (226, 76, 58))
    for y in (86, 97, 108):
        p.paint(segment(32, y, 96, y, 2), (150, 176, 214))
    # A glint on the body's top left.
    p.paint(segment(16, 20, 16, 52, 3), (255, 255, 255), 0.35)
    return p.rows()


def question(dark, size=48):
    """Drawn on a 24-unit grid at twice the shown size, so that it stays sharp on scaled displays."""
    k = size / 24.0
    p = Picture(size)
    top, bottom, rim = ((236, 128, 24), (190, 86, 8), (150, 62, 4)) if dark else \
        ((255, 186, 72), (238, 128, 20), (196, 96, 10))
    p.paint(disc(12 * k, 12 * k, 11.5 * k), rim)
    p.paint(disc(12 * k, 12 * k, 10.5 * k), vertical(top, bottom, 2 * k, 22 * k))
    # A soft light across the top half.
    p.paint(intersect(disc(12 * k, 9.5 * k, 8 * k), disc(12 * k, 12 * k, 10 * k)), (255, 255, 255), 0.18)
    w = 2.6 * k
    mark = union(
        arc(12 * k, 9.2 * k, 3.6 * k, 180, 395, w),
        segment(15.3 * k, 10.7 * k, 12.2 * k, 13.2 * k, w),
        segment(12.2 * k, 13.2 * k, 12.2 * k, 14.6 * k, w),
        disc(12.2 * k, 18.0 * k, 1.6 * k),
    )
    p.paint(inset(mark, -0.8 * k), (120, 50, 0), 0.35)
    p.paint(mark, (255, 255, 255))
    return p.rows()


# The icon on a 48-unit grid: an orange tile with a darker rim, a white crosshair (a ring and four
# strokes) and a light dot in the middle. icon() paints it at a size; icon_svg() writes the same
# shapes as SVG, so both stay one drawing.
ICON_TILE = (1, 1, 47, 47, 9)
ICON_RIM, ICON_TOP, ICON_BOTTOM = (150, 64, 12), (255, 168, 64), (220, 96, 20)
ICON_RING = 12.5
ICON_STROKES = ((24, 5, 24, 15), (24, 33, 24, 43), (5, 24, 15, 24), (33, 24, 43, 24))
ICON_DOT, ICON_DOT_COLOUR = 3, (255, 250, 236)


def icon(size):
    s = size / 48.0
    p = Picture(size)
    x0, y0, x1, y1, radius = ICON_TILE
    tile = rounded_box(x0 * s, y0 * s, x1 * s, y1 * s, radius * s)
    p.paint(tile, ICON_RIM)
    p.paint(inset(tile, max(1.0, 1.5 * s)), vertical(ICON_TOP, ICON_BOTTOM, 0, size))
    c = 24 * s
    white = (255, 255, 255)
    w = max(1.6, 3.2 * s)
    p.paint(ring(c, c, ICON_RING * s, w), white)
    for ax, ay, bx, by in ICON_STROKES:
        p.paint(segment(ax * s, ay * s, bx * s, by * s, w), white)
    p.paint(disc(c, c, max(1.2, ICON_DOT * s)), ICON_DOT_COLOUR)
    return p.rows()


def icon_svg():
    def rgb(c):
        return '#%02x%02x%02x' % c
    x0, y0, x1, y1, radius = ICON_TILE
    inner = 1.5
    strokes = ''.join(f'<line x1="{ax}" y1="{ay}" x2="{bx}" y2="{by}"/>' for ax, ay, bx, by in ICON_STROKES)
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">\n'
        '<defs><linearGradient id="face" x1="0" y1="0" x2="0" y2="48" gradientUnits="userSpaceOnUse">'
        f'<stop offset="0" stop-color="{rgb(ICON_TOP)}"/><stop offset="1" stop-color="{rgb(ICON_BOTTOM)}"/>'
        '</linearGradient></defs>\n'
        f'<rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{radius}" fill="{rgb(ICON_RIM)}"/>\n'
        f'<rect x="{x0 + inner}" y="{y0 + inner}" width="{x1 - x0 - 2 * inner}" height="{y1 - y0 - 2 * inner}" '
        f'rx="{radius - inner}" fill="url(#face)"/>\n'
        f'<g fill="none" stroke="#ffffff" stroke-width="3.2" stroke-linecap="round">'
        f'<circle cx="24" cy="24" r="{ICON_RING}"/>{strokes}</g>\n'
        f'<circle cx="24" cy="24" r="{ICON_DOT}" fill="{rgb(ICON_DOT_COLOUR)}"/>\n'
        '</svg>\n').encode('ascii')


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        'tappero.ico': ico([(s, icon(s)) for s in (16, 20, 24, 32, 40, 48, 64)]),
        'floppy.bmp': bmp32(128, 128, floppy()),
        'help.bmp': bmp32(48, 48, question(False)),
        'help_hover.bmp': bmp32(48, 48, question(True)),
    }
    if '--linux-icons' in sys.argv[2:]:
        for size in (48, 128, 256):
            files[f'tappero-{size}.png'] = png(icon(size))
        files['tappero.svg'] = icon_svg()
    for name, data in files.items():
        path = os.path.join(out, name)
        old = open(path, 'rb').read() if os.path.exists(path) else None
        if old != data:
            with open(path, 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
