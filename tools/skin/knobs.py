"""The two knob film strips: a 180-frame continuous knob and a 12-frame stepped selector,
each frame 250 x 250 on a transparent ground, the pointer sweeping 300 degrees from
-150 through the top to +150. The lighting stays fixed while the knob turns."""
import math

from skincommon import KNOB_SWEEP, Image, ImageChops, ImageDraw, blur, down, hexc, mix, paint, polar, shift

FRAME = 250
SUPER = 4
BIG = FRAME * SUPER
F = BIG / 60.0  # drawing pixels per canvas pixel: a frame covers a 60 x 60 knob rectangle
CX = CY = BIG / 2.0

SKIRT_R = 24.0
FACE_R = 19.4


def c(v):
    return v * F


def disk_mask(r, dx=0.0, dy=0.0):
    m = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(m).ellipse([CX + c(dx - r), CY + c(dy - r), CX + c(dx + r), CY + c(dy + r)], fill=255)
    return m


def angular_shade(r_outer, r_inner, lit, dark, spread=1.0):
    """A ring whose brightness follows the angle to a light at the upper left."""
    size = int(c(r_outer) * 2 / 4) + 2
    small = Image.new("RGB", (size, size))
    px = small.load()
    for y in range(size):
        for x in range(size):
            dx, dy = x - size / 2.0 + 0.5, y - size / 2.0 + 0.5
            facing = (dx * -0.55 + dy * -0.83) / max(1e-6, math.hypot(dx, dy))
            t = 0.5 + 0.5 * facing
            px[x, y] = mix(dark, lit, t ** spread)
    layer = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    big = small.resize((size * 4, size * 4), Image.BICUBIC).convert("RGBA")
    layer.paste(big, (int(CX - size * 2), int(CY - size * 2)))
    ring = ImageChops.subtract(disk_mask(r_outer), disk_mask(r_inner)) if r_inner > 0 else disk_mask(r_outer)
    layer.putalpha(ring)
    return layer


def spun_face(base, r):
    """The knob's top: spun metal, with the two broad reflections that a turned surface
    throws back from a light at the upper left."""
    size = int(c(r) * 2 / 2) + 2
    small = Image.new("RGB", (size, size))
    px = small.load()
    for y in range(size):
        for x in range(size):
            dx, dy = x - size / 2.0 + 0.5, y - size / 2.0 + 0.5
            phi = math.atan2(dy, dx)
            glint = abs(math.cos(phi + math.radians(45))) ** 6
            v = 0.16 + 0.30 * glint
            px[x, y] = mix(base, (205, 208, 214), v)
    layer = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    layer.paste(small.resize((size * 2, size * 2), Image.BICUBIC).convert("RGBA"),
                (int(CX - size), int(CY - size)))
    layer.putalpha(disk_mask(r))
    return layer


def body():
    img = Image.new("RGBA", (BIG, BIG), (0, 0, 0, 0))
    skirt = disk_mask(SKIRT_R)
    paint(img, blur(shift(skirt, 0, c(1.6)), c(1.6)), (0, 0, 0, 200))
    paint(img, blur(shift(skirt, 0, c(0.6)), c(0.5)), (0, 0, 0, 160))
    img.alpha_composite(angular_shade(SKIRT_R, 0, hexc("#5a5d63"), hexc("#101113"), spread=1.4))
    # Lit rim at the top of the skirt, and the gap between skirt and face.
    rim = ImageChops.subtract(skirt, disk_mask(SKIRT_R - 0.7))
    paint(img, blur(ImageChops.multiply(rim, angular_mask(1.0)), c(0.15)), (255, 255, 255, 90))
    paint(img, blur(disk_mask(FACE_R + 0.9), c(0.3)), (10, 10, 12, 235))
    img.alpha_composite(spun_face(hexc("#26282c"), FACE_R))
    edge = ImageChops.subtract(disk_mask(FACE_R), disk_mask(FACE_R - 0.6))
    paint(img, ImageChops.multiply(edge, angular_mask(1.0)), (255, 255, 255, 110))
    paint(img, ImageChops.multiply(edge, angular_mask(-1.0)), (0, 0, 0, 120))
    return img


def angular_mask(sign):
    """255 on the side facing the light (sign 1) or away from it (sign -1), fading between."""
    size = 128
    m = Image.new("L", (size, size))
    px = m.load()
    for y in range(size):
        for x in range(size):
            dx, dy = x - size / 2.0 + 0.5, y - size / 2.0 + 0.5
            facing = (dx * -0.55 + dy * -0.83) / max(1e-6, math.hypot(dx, dy))
            px[x, y] = int(255 * max(0.0, sign * facing) ** 1.2)
    return m.resize((BIG, BIG), Image.BICUBIC)


def line_mask(deg, r0, r1, width):
    m = Image.new("L", (BIG, BIG), 0)
    p0, p1 = polar(CX, CY, c(r0), deg), polar(CX, CY, c(r1), deg)
    d = ImageDraw.Draw(m)
    d.line([p0, p1], fill=255, width=int(c(width)))
    for p in (p0, p1):
        rr = c(width) / 2.0
        d.ellipse([p[0] - rr, p[1] - rr, p[0] + rr, p[1] + rr], fill=255)
    return m


def pointer_frame(base, deg):
    img = base.copy()
    line = line_mask(deg, 6.8, FACE_R - 1.4, 1.7)
    paint(img, blur(shift(line, 0, c(0.35)), c(0.25)), (0, 0, 0, 170))
    paint(img, line, hexc("#f1efe8"))
    skirt_mark = line_mask(deg, FACE_R + 1.6, SKIRT_R - 0.9, 1.3)
    paint(img, skirt_mark, hexc("#d8d6cf"))
    return img


def bar_frame(base, deg):
    """The selector: a raised bar across the face, pointed at the position it selects."""
    img = base.copy()
    pts = [(-3.2, -16.8), (0.0, -19.4), (3.2, -16.8), (3.6, 15.5), (-3.6, 15.5)]
    a = math.radians(deg)
    rot = [(CX + c(x * math.cos(a) - y * math.sin(a)), CY + c(x * math.sin(a) + y * math.cos(a)))
           for x, y in pts]
    bar = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(bar).polygon(rot, fill=255)
    bar = blur(bar, c(0.35)).point(lambda v: 255 if v > 127 else 0)
    bar = blur(bar, c(0.12))
    paint(img, blur(shift(bar, c(0.3), c(1.3)), c(1.0)), (0, 0, 0, 190))
    paint(img, bar, hexc("#34373c"))
    paint(img, ImageChops.subtract(bar, shift(bar, 0, c(0.7))), (255, 255, 255, 95))
    paint(img, ImageChops.subtract(bar, shift(bar, 0, -c(0.7))), (0, 0, 0, 130))
    line = line_mask(deg, 5.0, 17.2, 1.3)
    paint(img, line, hexc("#f1efe8"))
    return img


def strip(frames, draw_frame):
    base = body()
    out = Image.new("RGBA", (FRAME, FRAME * frames), (0, 0, 0, 0))
    for i in range(frames):
        deg = -KNOB_SWEEP / 2 + KNOB_SWEEP * i / (frames - 1)
        out.paste(down(draw_frame(base, deg), (FRAME, FRAME)), (0, FRAME * i))
    return out


def knob_strip():
    return strip(180, pointer_frame)


def mode_knob_strip():
    return strip(12, bar_frame)
