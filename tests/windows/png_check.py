#!/usr/bin/env python3
"""Checks a shot of the editor (a PNG our host saved) for what editor_test.sh waits for.

png_check.py [--size WxH] [--front-panel] [--connecting] [--not-black]
             [--differs-from OTHER.png [--in X,Y,W,H]] SHOT.png

Exits 0 when every check passes, else 1 with the first failed check on stdout.
"""
import argparse
import struct
import sys
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is no PNG")
    pos, idat = 8, b""
    width = height = colour_type = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour_type not in (2, 6):
                raise ValueError(path + ": only 8-bit RGB and RGBA are read")
        elif kind == b"IDAT":
            idat += body
    step = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    previous = bytearray(stride)
    rows, offset = [], 0
    for _ in range(height):
        kind = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                guess = left + up - corner
                best = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[x] = (line[x] + best[2]) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


def shares(rows):
    count = sum(len(row) for row in rows)
    black = sum(1 for row in rows for p in row if max(p) < 8)
    white = sum(1 for row in rows for p in row if min(p) > 247)
    return black / count, white / count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size")
    parser.add_argument("--front-panel", action="store_true")
    parser.add_argument("--connecting", action="store_true")
    parser.add_argument("--not-black", action="store_true")
    parser.add_argument("--differs-from")
    parser.add_argument("--in", dest="area")
    parser.add_argument("shot")
    args = parser.parse_args()

    width, height, rows = read_png(args.shot)
    black, white = shares(rows)
    problems = []
    if args.size and "%dx%d" % (width, height) != args.size:
        problems.append("the shot is %dx%d, not %s" % (width, height, args.size))
    # The skin covers the whole window: nothing black the window system left undrawn, and
    # no white of the connecting page's load animation.
    if args.front_panel and (black > 0.05 or white > 0.05):
        problems.append("no complete front panel: %.1f %% black, %.1f %% white" % (black * 100, white * 100))
    # A white page with the turning animation on it; the address entry that follows it is
    # as white, but has its black "Ok" button.
    if args.connecting and not (white > 0.6 and white < 0.995 and black < 0.002):
        problems.append("no connecting page: %.1f %% white, %.1f %% black" % (white * 100, black * 100))
    if args.not_black and black > 0.3:
        problems.append("%.1f %% of the window is black" % (black * 100))
    if args.differs_from:
        other_width, other_height, other = read_png(args.differs_from)
        x, y, w, h = [int(v) for v in args.area.split(",")] if args.area else (0, 0, width, height)
        if (other_width, other_height) != (width, height):
            pass  # a new size differs anyway
        elif all(rows[j][i] == other[j][i] for j in range(y, min(y + h, height)) for i in range(x, min(x + w, width))):
            problems.append("nothing changed in %d,%d %dx%d since %s" % (x, y, w, h, args.differs_from))
    if problems:
        print("; ".join(problems))
        return 1
    print("%dx%d, %.1f %% black, %.1f %% white" % (width, height, black * 100, white * 100))
    return 0


if __name__ == "__main__":
    sys.exit(main())
