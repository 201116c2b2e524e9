#!/usr/bin/env python3
"""Draws the application icon and writes the icon files the build and the
packagers use: zumra.ico, the PNG sizes and zumra.icns.

    python3 tools/icon_art/draw_icons.py [output-dir]     (default: icons/)

Standard library only and no randomness, so every run writes the same bytes.
Shapes are signed distance functions in pixel units; coverage of a pixel is
taken as 0.5 - distance, which keeps edges that sit on pixel boundaries crisp
and antialiases the rest.
"""

import math
import struct
import sys
import zlib
from pathlib import Path

TILE_TOP = (0x2E, 0x31, 0x3A)
TILE_BOTTOM = (0x16, 0x18, 0x1D)
CLOUD = (0x4A, 0x4F, 0x5C)
ACCENT = (0xFF, 0x7A, 0x1A)


def clamp(value, low, high):
    return max(low, min(high, value))


def rounded_box(px, py, x0, y0, x1, y1, radius):
    qx = abs(px - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius)
    qy = abs(py - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def circle(px, py, cx, cy, radius):
    return math.hypot(px - cx, py - cy) - radius


def polygon(px, py, points):
    nearest = (px - points[0][0]) ** 2 + (py - points[0][1]) ** 2
    sign = 1.0
    previous = points[-1]
    for current in points:
        ex, ey = previous[0] - current[0], previous[1] - current[1]
        wx, wy = px - current[0], py - current[1]
        t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0)
        nearest = min(nearest, (wx - ex * t) ** 2 + (wy - ey * t) ** 2)
        above = py >= current[1]
        below = py < previous[1]
        left = ex * wy > ey * wx
        if above == below == left:
            sign = -sign
        previous = current
    return sign * math.sqrt(nearest)


def coverage(distance):
    return clamp(0.5 - distance, 0.0, 1.0)


def arrow_points(apex_y, head_y, tail_y, head_half, shaft_half, centre=0.5):
    return [
        (centre, apex_y),
        (centre + head_half, head_y),
        (centre + shaft_half, head_y),
        (centre + shaft_half, tail_y),
        (centre - shaft_half, tail_y),
        (centre - shaft_half, head_y),
        (centre - head_half, head_y),
    ]


class Layout:
    """Where the tile sits in an image of `size` pixels and what it shows."""

    def __init__(self, size):
        self.size = size
        self.margin = {16: 0, 32: 1}.get(size, size / 16)
        self.tile = size - 2 * self.margin
        # Below 32 pixels the cloud turns into noise; a bold arrow reads better.
        self.detailed = size >= 32
        if self.detailed:
            self.arrow = arrow_points(0.33, 0.57, 0.86, 0.175, 0.065)
        else:
            # Snapped so the shaft and the head's base fall on pixel edges.
            self.arrow = arrow_points(2 / 16, 8 / 16, 14 / 16, 6 / 16, 2 / 16)

    def to_pixels(self, points):
        return [(self.margin + x * self.tile, self.margin + y * self.tile)
                for x, y in points]


def cloud_distance(px, py, layout):
    m, t = layout.margin, layout.tile

    def c(x, y, r):
        return circle(px, py, m + x * t, m + y * t, r * t)

    return min(
        c(0.32, 0.53, 0.15),
        c(0.52, 0.41, 0.22),
        c(0.72, 0.52, 0.15),
        rounded_box(px, py, m + 0.17 * t, m + 0.48 * t, m + 0.87 * t,
                    m + 0.70 * t, 0.11 * t),
    )


def render(size):
    """Returns straight-alpha RGBA rows, top row first."""
    layout = Layout(size)
    arrow = layout.to_pixels(layout.arrow)
    m, t = layout.margin, layout.tile
    gap = 0.035 * t
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            # Premultiplied accumulation, painted back to front.
            r = g = b = a = 0.0

            def paint(cover, colour):
                nonlocal r, g, b, a
                keep = 1.0 - cover
                r = colour[0] / 255 * cover + r * keep
                g = colour[1] / 255 * cover + g * keep
                b = colour[2] / 255 * cover + b * keep
                a = cover + a * keep

            shade = clamp((py - m) / t, 0.0, 1.0)
            tile_colour = tuple(top + (bottom - top) * shade
                                for top, bottom in zip(TILE_TOP, TILE_BOTTOM))
            paint(coverage(rounded_box(px, py, m, m, m + t, m + t, 0.22 * t)),
                  tile_colour)
            arrow_distance = polygon(px, py, arrow)
            if layout.detailed:
                # The cloud is cut back around the arrow so the two stay apart.
                cloud = max(cloud_distance(px, py, layout), gap - arrow_distance)
                paint(coverage(cloud), CLOUD)
            paint(coverage(arrow_distance), ACCENT)

            alpha = int(a * 255 + 0.5)
            if alpha == 0:
                row += bytes(4)
            else:
                row += bytes(clamp(int(c / a * 255 + 0.5), 0, 255)
                             for c in (r, g, b))
                row.append(alpha)
        rows.append(bytes(row))
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bitmap(rows):
    """A 32-bit BMP icon image: header, bottom-up BGRA, then the AND mask."""
    size = len(rows)
    pixels = bytearray()
    mask = bytearray()
    mask_stride = (size + 31) // 32 * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            red, green, blue, alpha = row[4 * x:4 * x + 4]
            pixels += bytes((blue, green, red, alpha))
            # Readers that ignore alpha fall back on the mask.
            if alpha == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    """`images` is a list of (size, BMP image) pairs."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    offset = len(directory) + 16 * len(images)
    for size, encoded in images:
        side = size if size < 256 else 0
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32,
                                 len(encoded), offset + len(data))
        data += encoded
    return directory + data


def icns(entries):
    """`entries` is a list of (four-character type, PNG bytes) pairs."""
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data
                    for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    default = Path(__file__).resolve().parents[2] / "icons"
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    out.mkdir(parents=True, exist_ok=True)

    rows = {size: render(size) for size in (16, 32, 128, 256)}
    pngs = {size: png(rows[size]) for size in (32, 128, 256)}

    files = {
        # Every size as BMP, 256 included: gdk-pixbuf misreads PNG entries.
        "zumra.ico": ico([(size, ico_bitmap(image))
                          for size, image in rows.items()]),
        "icon_32x32.png": pngs[32],
        "icon_128x128.png": pngs[128],
        "icon_128x128@2x.png": pngs[256],
        "zumra.icns": icns([(b"ic07", pngs[128]), (b"ic08", pngs[256])]),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)
        print(f"{out / name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
