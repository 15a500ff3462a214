#!/usr/bin/env python3
"""Draws the two 236 x 236 pictures of the two-state image button (unlit, lit).

Run it from the project root; it rewrites Resources/ImageButtonOff.png and
Resources/ImageButtonOn.png. Only the standard library is used, so it runs anywhere.
"""
import math
import struct
import zlib
from pathlib import Path

SIZE = 236


def png_bytes(pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw(lit):
    centre = (SIZE - 1) / 2.0
    outer, ring, lamp = 112.0, 100.0, 62.0
    bezel_dark, bezel_light = (34, 34, 38), (92, 92, 100)
    face = (18, 18, 20)
    lamp_core = (255, 196, 64) if lit else (70, 58, 40)
    lamp_edge = (214, 110, 16) if lit else (44, 38, 30)
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx, dy = x - centre, y - centre
            d = math.hypot(dx, dy)
            if d > outer + 1.0:
                row.append((0, 0, 0, 0))
                continue
            alpha = 255 if d <= outer else int(255 * (outer + 1.0 - d))
            if d > ring:
                shade = 0.5 - 0.5 * (dx + dy) / (2 * outer)
                colour = mix(bezel_dark, bezel_light, max(0.0, min(1.0, shade)))
            elif d > lamp:
                colour = face
            else:
                colour = mix(lamp_core, lamp_edge, (d / lamp) ** 2)
            if lit and lamp < d <= ring:
                glow = max(0.0, 1.0 - (d - lamp) / (ring - lamp))
                colour = mix(colour, (255, 150, 40), 0.45 * glow)
            row.append(colour + (alpha,))
        pixels.append(row)
    return pixels


def main():
    out = Path("Resources")
    out.mkdir(exist_ok=True)
    (out / "ImageButtonOff.png").write_bytes(png_bytes(draw(False)))
    (out / "ImageButtonOn.png").write_bytes(png_bytes(draw(True)))


if __name__ == "__main__":
    main()
