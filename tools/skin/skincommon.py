"""Helpers shared by the skin painters: fonts, the panel geometry, supersampled drawing,
gradients, seeded noise and deterministic PNG and JPEG output."""
import math
import random
import re
import sys
from pathlib import Path

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:  # pragma: no cover - reported to the user, not tested
    sys.exit("make_skin: Pillow is missing; install Debian's python3-pil (scripts/setup does) "
             "and run the generator with /usr/bin/python3.")

REPO = Path(__file__).resolve().parents[2]

# Every face is named by its full path so that a missing package fails loudly instead of
# falling back to some other font that would change the pictures.
ROBOTO = "/usr/share/fonts/truetype/roboto/unhinted"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
FONTS = {
    "cond": (f"{ROBOTO}/RobotoCondensed-Regular.ttf", "fonts-roboto-unhinted"),
    "cond-light": (f"{ROBOTO}/RobotoCondensed-Light.ttf", "fonts-roboto-unhinted"),
    "cond-medium": (f"{ROBOTO}/RobotoCondensed-Medium.ttf", "fonts-roboto-unhinted"),
    "cond-bold": (f"{ROBOTO}/RobotoCondensed-Bold.ttf", "fonts-roboto-unhinted"),
    "sans": (f"{ROBOTO}/RobotoTTF/Roboto-Regular.ttf", "fonts-roboto-unhinted"),
    "sans-medium": (f"{ROBOTO}/RobotoTTF/Roboto-Medium.ttf", "fonts-roboto-unhinted"),
    "sans-bold": (f"{ROBOTO}/RobotoTTF/Roboto-Bold.ttf", "fonts-roboto-unhinted"),
    "sans-light": (f"{ROBOTO}/RobotoTTF/Roboto-Light.ttf", "fonts-roboto-unhinted"),
    "dejavu": (f"{DEJAVU}/DejaVuSans.ttf", "fonts-dejavu-core"),
    "dejavu-bold": (f"{DEJAVU}/DejaVuSans-Bold.ttf", "fonts-dejavu-core"),
    "serif": (f"{DEJAVU}/DejaVuSerif.ttf", "fonts-dejavu-core"),
    "serif-bold": (f"{DEJAVU}/DejaVuSerif-Bold.ttf", "fonts-dejavu-core"),
    "mono": (f"{DEJAVU}/DejaVuSansMono.ttf", "fonts-dejavu-core"),
}


def check_fonts():
    missing = [(path, package) for path, package in FONTS.values() if not Path(path).is_file()]
    if missing:
        lines = "\n".join(f"  {path} (Debian package {package})" for path, package in missing)
        sys.exit(f"make_skin: missing font files:\n{lines}\nInstall them (scripts/setup does).")


_font_cache = {}


def font(name, size):
    """A font at a pixel size; the basic layout keeps the output independent of raqm."""
    key = (name, round(size * 16))
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(FONTS[name][0], max(1, int(round(size))),
                                              layout_engine=ImageFont.Layout.BASIC)
    return _font_cache[key]


# ---------------------------------------------------------------------------- geometry

def knob_table():
    """Knob rectangles of the 800 x 219 canvas, read from the product's own layout record,
    as {index: (x, y, width, height, label)}."""
    source = (REPO / "Source/core/GlobalSettings.cpp").read_text()
    block = re.search(r"knobRows\[\]\s*=\s*\{(.*?)\};", source, re.S)
    if not block:
        sys.exit("make_skin: the knob table was not found in Source/core/GlobalSettings.cpp")
    rows = {}
    for m in re.finditer(r'\{\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*"([^"]*)"\s*\}', block.group(1)):
        index, x, y, w, h = (int(v) for v in m.groups()[:5])
        label = re.sub(r" [LR]$", "", m.group(6))
        rows[index] = (x, y, w, h, label)
    if not all(i in rows for i in range(9)):
        sys.exit("make_skin: the knob table lacks one of the entries 0 to 8")
    return rows


# The editor's own fixed places on the canvas (its layout code, not the layout record).
MODE_WINDOW = (323, 102, 154, 15)
FACE_ORIGIN_Y = 28
IMAGE_BUTTON = (301, 157, 60, 60)
TEXT_BUTTONS = (685, 7, 793, 22)
LED_IN = (434, 104, 16, 10)
LED_OUT = (455, 104, 16, 10)
# The needle turns about a point 17 below the bottom of its 3 x 80 box at (396, 40).
NEEDLE_PIVOT = (397.5, 137.0)
NEEDLE_TIP_RADIUS = 93.0
KNOB_SWEEP = 300.0


def needle_angle(value):
    """Degrees clockwise from upright for a needle value, as the editor turns the needle."""
    return max(-37.0, 27.0 + 3.3 * value)


def needle_value(gain_reduction_db):
    """The needle value that a gain reduction reading gives (a positive number of dB)."""
    x = -gain_reduction_db
    o = -x
    a = 1.0 - o / 20.0
    b = (1.0 - a ** 6) + o / 57.0
    v = -b * 400.0 / 27.0
    if x < -21:
        v += (x + 21) * 1.5
    return v


# ---------------------------------------------------------------------------- drawing

def polar(cx, cy, r, deg):
    """A point at radius r and an angle in degrees clockwise from upright."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def hexc(text, alpha=None):
    text = text.lstrip("#")
    rgb = tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))
    return rgb if alpha is None else rgb + (alpha,)


def vertical_gradient(size, top, bottom, stops=None):
    """An RGB(A) image fading from top to bottom; stops adds (position, colour) pairs."""
    w, h = size
    points = [(0.0, top)] + list(stops or []) + [(1.0, bottom)]
    column = Image.new("RGBA" if len(top) == 4 else "RGB", (1, 256))
    for i in range(256):
        t = i / 255.0
        for (p0, c0), (p1, c1) in zip(points, points[1:]):
            if p0 <= t <= p1:
                column.putpixel((0, i), mix(c0, c1, (t - p0) / max(1e-9, p1 - p0)))
                break
    return column.resize((w, h), Image.BILINEAR)


def radial_mask(size, centre, radius, inner=0.0, power=1.0):
    """An L mask: 255 inside `inner` (a fraction of radius), falling to 0 at radius."""
    w, h = size
    small = 256
    sx, sy = small / w, small / h
    m = Image.new("L", (small, small))
    px = m.load()
    for y in range(small):
        for x in range(small):
            d = math.hypot((x + 0.5) / sx - centre[0], (y + 0.5) / sy - centre[1]) / radius
            t = 1.0 if d <= inner else max(0.0, 1.0 - (d - inner) / max(1e-9, 1.0 - inner))
            px[x, y] = int(round(255 * t ** power))
    return m.resize((w, h), Image.BICUBIC)


def noise(size, seed, stretch=(1, 1), amount=1.0):
    """Seeded grey noise around 128; stretch > 1 draws it coarser along that axis."""
    w, h = size
    nw, nh = max(1, w // stretch[0]), max(1, h // stretch[1])
    data = random.Random(seed).randbytes(nw * nh)
    img = Image.frombytes("L", (nw, nh), data)
    if (nw, nh) != (w, h):
        img = img.resize((w, h), Image.BICUBIC)
    if amount != 1.0:
        img = img.point(lambda v: int(max(0, min(255, round(128 + (v - 128) * amount)))))
    return img


def add_grain(img, grain):
    """Adds a noise image (around 128) to an RGB image."""
    rgb = Image.merge("RGB", (grain, grain, grain))
    return ImageChops.add(img, rgb, 1.0, -128)


def shaded(size, mask, colour):
    """A colour layer cut out by a mask, as RGBA."""
    layer = Image.new("RGBA", size, colour[:3] + (0,))
    alpha = mask if len(colour) == 3 else ImageChops.multiply(mask, Image.new("L", size, colour[3]))
    layer.putalpha(alpha)
    return layer


def paint(base, mask, colour):
    """Paints a colour through a mask onto an RGBA base, in place."""
    base.alpha_composite(shaded(base.size, mask, colour))


def text_mask(size, xy, text, fnt, anchor="mm", tracking=0.0):
    """An L mask of text; tracking spreads the letters by that many pixels."""
    m = Image.new("L", size, 0)
    draw_text(ImageDraw.Draw(m), xy, text, fnt, 255, anchor, tracking)
    return m


def text_width(text, fnt, tracking=0.0):
    return sum(fnt.getlength(ch) for ch in text) + tracking * max(0, len(text) - 1)


def draw_text(draw, xy, text, fnt, fill, anchor="mm", tracking=0.0):
    """Draws text with letter spacing; anchor is Pillow's, l/m/r by the spread width."""
    if tracking == 0.0:
        draw.text(xy, text, font=fnt, fill=fill, anchor=anchor)
        return
    width = text_width(text, fnt, tracking)
    x, y = xy
    x -= {"l": 0.0, "m": width / 2.0, "r": width}[anchor[0]]
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill, anchor="l" + anchor[1])
        x += fnt.getlength(ch) + tracking


def blur(mask, radius):
    return mask.filter(ImageFilter.GaussianBlur(radius)) if radius > 0 else mask


def shift(mask, dx, dy):
    """Moves a mask without wrapping round the edges."""
    out = Image.new(mask.mode, mask.size, 0)
    out.paste(mask, (int(round(dx)), int(round(dy))))
    return out


def down(img, size):
    """Downsamples a supersampled drawing with a good filter."""
    return img.resize(size, Image.LANCZOS)


# ---------------------------------------------------------------------------- output

def to_palette(img, colours=256, method=None):
    """An 8-bit palette image, without dithering unless the method dithers by itself
    (libimagequant does, which suits small pictures with alpha). RGBA keeps its alpha in
    the palette's transparency."""
    if img.mode == "RGBA":
        out = img.quantize(colours, method=method or Image.Quantize.LIBIMAGEQUANT)
        # Quantizers leave clear ground a trace opaque and solid parts a trace clear.
        palette = out.getpalette("RGBA")
        for i in range(3, len(palette), 4):
            palette[i] = 0 if palette[i] <= 6 else 255 if palette[i] >= 249 else palette[i]
        out.putpalette(palette, "RGBA")
        return out
    return img.convert("RGB").quantize(colours, method=method or Image.Quantize.MEDIANCUT)


def save_png(img, path, palette=True, colours=256, bits=None, method=None):
    out = to_palette(img, colours, method) if palette else img
    options = {"optimize": True}
    if bits:
        options["bits"] = bits
    out.save(path, "PNG", **options)


def save_jpeg(img, path, quality=80):
    img.convert("RGB").save(path, "JPEG", quality=quality, optimize=True, progressive=False,
                            subsampling=2, dpi=(72, 72))
