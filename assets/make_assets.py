#!/usr/bin/env python3
"""Makes Tappero's pictures and icon from code, deterministically (Python standard library only).

Usage: make_assets.py OUTDIR
Writes into OUTDIR:
  tappero.ico      the program icon (16, 32, 48 px, 32-bit with alpha)
  floppy.bmp       the settings load offer, 128 x 128, 32-bit BGRA (straight alpha), bottom-up
  help.bmp         the round orange question mark, 24 x 24
  help_hover.bmp   the same, darker, for the pointer hovering over it
"""
import os
import struct
import sys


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


def disc(size, colour):
    """A plain anti-aliased disc (placeholder artwork)."""
    rows = []
    c = (size - 1) / 2.0
    rad = size / 2.0 - 0.5
    for y in range(size):
        row = []
        for x in range(size):
            cover = 0
            for sy in range(4):
                for sx in range(4):
                    dx = x + (sx + 0.5) / 4 - 0.5 - c
                    dy = y + (sy + 0.5) / 4 - 0.5 - c
                    cover += dx * dx + dy * dy <= rad * rad
            row.append(colour + (round(255 * cover / 16),))
        rows.append(row)
    return rows


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        'tappero.ico': ico([(s, disc(s, (230, 126, 34))) for s in (16, 32, 48)]),
        'floppy.bmp': bmp32(128, 128, disc(128, (60, 90, 160))),
        'help.bmp': bmp32(24, 24, disc(24, (243, 156, 18))),
        'help_hover.bmp': bmp32(24, 24, disc(24, (200, 110, 10))),
    }
    for name, data in files.items():
        path = os.path.join(out, name)
        old = open(path, 'rb').read() if os.path.exists(path) else None
        if old != data:
            with open(path, 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
