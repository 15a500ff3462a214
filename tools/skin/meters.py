"""The 21 meter faces (800 x 480), their 200 x 120 previews and the address-display face.

The editor squeezes a face into the 154 x 89 meter window, so every face is drawn in
window units (with round arcs in the window) and stretched to 800 x 480 at the end. The
needle is black and turns about a point below the window, 17 below its own box; the
lowest 15 window units lie under the mode-name strip."""
from skincommon import (FACE_ORIGIN_Y, LED_IN, LED_OUT, MODE_WINDOW, NEEDLE_PIVOT, Image,
                        ImageChops, ImageDraw, blur, down, draw_text, font, hexc, mix, needle_angle,
                        needle_value, paint, polar, radial_mask, vertical_gradient)

WIN_W, WIN_H = 154.0, 89.0
F = 16  # drawing pixels per window unit
BIG = (int(WIN_W * F), int(WIN_H * F))
FACE_SIZE = (800, 480)
PREVIEW_SIZE = (200, 120)


def window_origin(knobs):
    return knobs[8][0], FACE_ORIGIN_Y


def c(v):
    return v * F


# ---------------------------------------------------------------------------- scales

def vu_angle(db):
    if db > 0:
        return 27.0 + 7.0 * db
    p = 10 ** (db / 20.0)
    return -37.0 + 64.0 * (p - 0.1) / 0.9


def scale_marks(kind):
    """(angle, label, major) marks and the red zone (start, end) of one scale type."""
    marks = []
    if kind == "gr":
        for gr in (0, 1, 2, 3, 5, 10, 20):
            marks.append((needle_angle(needle_value(gr)), str(gr), True))
        for gr in (0.5, 1.5, 2.5, 4, 6, 7, 8, 12, 15):
            marks.append((needle_angle(needle_value(gr)), None, False))
        return marks, None
    if kind == "vu":
        for db in (-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3):
            marks.append((vu_angle(db), str(abs(db)), True))
        for db in (-15, -4, -0.5, 0.5, 1.5, 2.5):
            marks.append((vu_angle(db), None, False))
        return marks, (vu_angle(0), vu_angle(3))
    if kind == "db":
        for db in (-20, -15, -10, -5, -3, 0, 3):
            marks.append((27.0 + 3.2 * db, "+3" if db > 0 else str(db), True))
        for db in range(-19, 3):
            if db not in (-20, -15, -10, -5, -3, 0):
                marks.append((27.0 + 3.2 * db, None, False))
        return marks, (27.0, 27.0 + 3.2 * 3)
    if kind == "ppm":
        step = (45.0 + 37.0) / 6.0
        for n in range(1, 8):
            marks.append((-37.0 + step * (n - 1), str(n), True))
        for n in range(1, 7):
            marks.append((-37.0 + step * (n - 0.5), None, False))
        return marks, (-37.0 + step * 5, 45.0)
    if kind == "pct":
        for pct in range(0, 101, 20):
            marks.append((-37.0 + 0.64 * pct, str(pct), True))
        for pct in range(10, 130, 10):
            if pct % 20:
                marks.append((-37.0 + 0.64 * pct, None, False))
        marks.append((-37.0 + 0.64 * 125, None, True))
        return marks, (27.0, -37.0 + 0.64 * 125)
    raise ValueError(kind)


# ---------------------------------------------------------------------------- faces

# name, scale, title, ground, colours, fonts and a few style switches per face.
FACES = [
    dict(scale="vu", title="VU", ground=("flat", "#efe5c8", "#e2d5b0"), ink="#1e1b16", red="#b8261b",
         num="dejavu-bold", title_font="dejavu-bold"),
    dict(scale="vu", title="VU", ground=("glow", "#ffd884", "#e8902a"), ink="#2b1705", red="#9d1b0c",
         num="cond-bold", title_font="cond-bold"),
    dict(scale="gr", title="GAIN REDUCTION", unit="dB", ground=("flat", "#f1e9d4", "#e4d8bb"),
         ink="#1b1a17", red="#b02a1e", num="cond-medium", title_font="cond-medium", band_accent=True),
    dict(scale="gr", title="GR", unit="dB", ground=("band", "#121314", "#d9dcdf"), ink="#111214",
         red="#c0392b", num="cond-bold", title_font="cond-bold", title_ink="#d9dcdf"),
    dict(scale="db", title="dB", ground=("glow", "#e2f1ff", "#8cbde9"), ink="#0d2340", red="#b3202a",
         num="sans-medium", title_font="sans-bold"),
    dict(scale="vu", title="VU", ground=("glow", "#e4fbd6", "#93d67e"), ink="#12300b", red="#a32517",
         num="cond", title_font="cond-bold"),
    dict(scale="ppm", title="PPM", ground=("flat", "#f8f8f5", "#ecece7"), ink="#141414", red="#c62d1f",
         num="sans-bold", title_font="sans-bold", ppm_badge=True),
    dict(scale="vu", title="VU", ground=("flat", "#ecdcb6", "#dbc48f"), ink="#3a2814", red="#8e2a17",
         num="serif", title_font="serif-bold", percent=True),
    dict(scale="gr", title="COMPRESSION", unit="dB", ground=("glow", "#ffc45e", "#d0650f"), ink="#2a1202",
         red="#7c1308", num="cond-bold", title_font="cond-medium"),
    dict(scale="db", title="LEVEL dB", ground=("flat", "#dcdee1", "#b3b7bd"), ink="#17191c", red="#b4231c",
         num="cond-medium", title_font="cond-bold"),
    dict(scale="vu", title="VU", ground=("band", "#0f2238", "#e3ebf3"), ink="#0f2238", red="#c0392b",
         num="sans-medium", title_font="sans-bold", title_ink="#e3ebf3"),
    dict(scale="ppm", title="PEAK", ground=("flat", "#eaf5fb", "#d4e8f3"), ink="#0f2a3a", red="#c2321f",
         num="cond-bold", title_font="cond-bold"),
    dict(scale="gr", title="GR", unit="dB", ground=("flat", "#e2f5ea", "#c6e6d4"), ink="#0f2c1d", red="#b3321f",
         num="sans-medium", title_font="sans-bold", band_accent=True),
    dict(scale="pct", title="%", ground=("glow", "#fff3b0", "#eec13e"), ink="#2b2105", red="#a3200f",
         num="cond-bold", title_font="sans-bold"),
    dict(scale="db", title="dB", ground=("flat", "#e9dcc1", "#d8c6a0"), ink="#2d2417", red="#9f2b18",
         num="dejavu", title_font="dejavu-bold"),
    dict(scale="gr", title="GAIN REDUCTION", unit="dB", ground=("band", "#111111", "#ffc766"),
         ink="#1c0f02", red="#8f1a0a", num="cond-bold", title_font="cond-medium", title_ink="#ffc766",
         band_glow=True),
    dict(scale="vu", title="VU", ground=("flat", "#f3ecd8", "#e5dbbf"), ink="#1b1b1b", red="#bf2b20",
         num="cond-medium", title_font="cond-bold", green_zone=True),
    dict(scale="gr", title="GR", unit="dB", ground=("flat", "#e6e6e2", "#cfcfca"), ink="#15181d", red="#1f5fa8",
         num="sans", title_font="sans-medium", band_accent=True),
    dict(scale="db", title="dB", ground=("glow", "#dcfbff", "#64cbe3"), ink="#06303a", red="#a8262c",
         num="cond-medium", title_font="cond-bold"),
    dict(scale="ppm", title="PPM", ground=("flat", "#efe3c6", "#ddcaa0"), ink="#33230f", red="#8c2415",
         num="serif-bold", title_font="serif-bold"),
    dict(scale="pct", title="PERCENT", ground=("flat", "#fbfbfa", "#e9e9e6"), ink="#101010", red="#d42a1e",
         num="sans-bold", title_font="sans-medium"),
]

ARC_R = 78.0


class FacePainter:
    """Draws one face in window units; pivot is the needle's turning point."""

    def __init__(self, spec, number, pivot):
        self.spec = spec
        self.number = number
        self.pivot = pivot
        self.ink = hexc(spec["ink"])
        self.red = hexc(spec["red"])
        self.img = Image.new("RGBA", BIG, (0, 0, 0, 255))
        self.draw = ImageDraw.Draw(self.img)

    def p(self, r, deg):
        x, y = polar(self.pivot[0], self.pivot[1], r, deg)
        return c(x), c(y)

    def ground(self):
        kind, a, b = self.spec["ground"]
        if kind == "flat":
            self.img.paste(vertical_gradient(BIG, hexc(a), hexc(b)).convert("RGBA"))
            vignette = ImageChops.invert(radial_mask(BIG, (BIG[0] / 2, BIG[1] * 0.7), BIG[0] * 0.75, 0.45))
            paint(self.img, vignette, (0, 0, 0, 40))
        elif kind == "glow":
            self.img.paste(Image.new("RGBA", BIG, hexc(b) + (255,)))
            glow = radial_mask(BIG, (c(self.pivot[0]), c(self.pivot[1] - 40)), c(110), 0.15, 1.3)
            paint(self.img, glow, hexc(a))
        else:  # a dark face with a light scale band under the needle's path
            self.img.paste(vertical_gradient(BIG, mix(hexc(a), (255, 255, 255), 0.07), hexc(a)).convert("RGBA"))
            band = Image.new("L", BIG, 0)
            bd = ImageDraw.Draw(band)
            r0, r1 = ARC_R - 22, ARC_R + 17
            box = lambda r: [c(self.pivot[0] - r), c(self.pivot[1] - r), c(self.pivot[0] + r), c(self.pivot[1] + r)]
            bd.pieslice(box(r1), -90 - 52, -90 + 62, fill=255)
            bd.pieslice(box(r0), -90 - 53, -90 + 63, fill=0)
            band = blur(band, c(0.25))
            if self.spec.get("band_glow"):
                layer = Image.new("RGBA", BIG, hexc(b) + (0,))
                layer.putalpha(band)
                self.img.alpha_composite(layer)
                paint(self.img, ImageChops.multiply(band, radial_mask(BIG, (c(self.pivot[0]), c(20)), c(90), 0.2)),
                      (255, 240, 200, 120))
            else:
                paint(self.img, band, hexc(b))
            edge = ImageChops.subtract(band, blur(band, c(0.8)))
            paint(self.img, edge, (0, 0, 0, 60))

    def arc(self, r, a0, a1, width, colour):
        box = [c(self.pivot[0] - r), c(self.pivot[1] - r), c(self.pivot[0] + r), c(self.pivot[1] + r)]
        self.draw.arc(box, -90 + a0, -90 + a1, fill=colour, width=max(1, int(c(width))))

    def scale(self):
        marks, red = scale_marks(self.spec["scale"])
        angles = [a for a, _, _ in marks]
        lo, hi = min(angles), max(angles)
        if self.spec.get("green_zone"):
            self.arc(ARC_R + 3.2, lo, red[0], 2.2, hexc("#2f7d3a"))
        if self.spec.get("band_accent"):
            self.arc(ARC_R + 2.6, lo, needle_angle(needle_value(10)), 2.0, self.red)
        self.arc(ARC_R, lo, hi if red is None else red[0], 0.55, self.ink)
        if red:
            self.arc(ARC_R, red[0], red[1], 0.55, self.red)
            self.arc(ARC_R + 2.0, red[0], red[1], 3.6, self.red)
        num_font = font(self.spec["num"], c(6.2))
        for deg, label, major in marks:
            colour = self.red if red and deg > red[0] + 0.01 else self.ink
            length = 5.5 if major else 3.2
            self.draw.line([self.p(ARC_R - 0.2, deg), self.p(ARC_R + length, deg)], fill=colour,
                           width=int(c(0.7 if major else 0.45)))
            if label:
                x, y = self.p(ARC_R + 11.0, deg)
                self.draw.text((x, y), label, font=num_font, fill=colour, anchor="mm")
        if self.spec["scale"] == "vu":
            self.draw.text(self.p(ARC_R - 6.5, lo + 3.0), "\u2212", font=num_font, fill=self.ink, anchor="mm")
            self.draw.text(self.p(ARC_R - 6.5, red[1] - 3.0), "+", font=num_font, fill=self.red, anchor="mm")
        if self.spec.get("percent"):
            self.percent_scale()

    def percent_scale(self):
        r = ARC_R - 9.0
        lo, hi = vu_angle(-20), vu_angle(0)
        self.arc(r, lo, hi, 0.45, self.ink)
        small = font(self.spec["num"], c(4.2))
        for pct in range(10, 101, 10):
            deg = -37.0 + 64.0 * (pct / 100.0 - 0.1) / 0.9
            self.draw.line([self.p(r + 0.2, deg), self.p(r - 2.4, deg)], fill=self.ink, width=int(c(0.45)))
            if pct in (20, 40, 60, 80, 100):
                self.draw.text(self.p(r - 6.0, deg), str(pct), font=small, fill=self.ink, anchor="mm")

    def titles(self):
        colour = hexc(self.spec.get("title_ink", self.spec["ink"]))
        title = self.spec["title"]
        size = 11.0 if len(title) <= 3 else 5.6
        tracking = 0.0 if len(title) <= 3 else c(0.8)
        y = 57.0 if len(title) <= 3 else 58.5
        if self.spec.get("percent"):
            size, y = 8.5, 63.0
        if self.spec["ground"][0] == "band":
            size, y = min(size, 8.0), 67.5
        draw_text(self.draw, (c(self.pivot[0]), c(y)), title, font(self.spec["title_font"], c(size)),
                  colour, anchor="ms", tracking=tracking)
        if self.spec.get("unit"):
            unit_y = y + 7.0 if self.spec["ground"][0] != "band" else y - 10.0
            draw_text(self.draw, (c(self.pivot[0]), c(unit_y)), self.spec["unit"],
                      font(self.spec["num"], c(5.0)), colour, anchor="ms")
        if self.spec.get("ppm_badge"):
            self.draw.rounded_rectangle([c(self.pivot[0] - 14), c(y - 12.5), c(self.pivot[0] + 14), c(y + 3.5)],
                                        radius=c(2), outline=self.ink, width=int(c(0.6)))
        small = font("cond-medium", c(4.4))
        draw_text(self.draw, (c(6.0), c(70.5)), f"No. {self.number:02d}", small, colour, anchor="ls",
                  tracking=c(0.3))
        draw_text(self.draw, (c(WIN_W - 6.0), c(70.5)), "HARVELT", small, colour, anchor="rs", tracking=c(0.6))

    def render(self):
        self.ground()
        self.scale()
        self.titles()
        return self.img.convert("RGB")


def face_big(spec, number, knobs):
    ox, oy = window_origin(knobs)
    pivot = (NEEDLE_PIVOT[0] - ox, NEEDLE_PIVOT[1] - oy)
    return FacePainter(spec, number, pivot).render()


def meter_faces(knobs):
    """Returns [(face, preview)] for faces 1 to 21."""
    out = []
    for n, spec in enumerate(FACES, start=1):
        big = face_big(spec, n, knobs)
        out.append((down(big, FACE_SIZE), down(big, PREVIEW_SIZE)))
    return out


# ---------------------------------------------------------------------------- address face

def led_sockets(img, ox, oy):
    """Dark lamp sockets under the clip lamps, which light over them."""
    d = ImageDraw.Draw(img)
    for lx, ly, lw, lh in (LED_IN, LED_OUT):
        x0, y0 = lx - ox, ly - oy
        d.rounded_rectangle([c(x0), c(y0), c(x0 + lw), c(y0 + lh)], radius=c(1.6), fill=hexc("#050506"))
        d.rounded_rectangle([c(x0 + 1.1), c(y0 + 1.1), c(x0 + lw - 1.1), c(y0 + lh - 1.1)], radius=c(1.0),
                            fill=hexc("#1d1513"))


def address_face(knobs):
    ox, oy = window_origin(knobs)
    img = vertical_gradient(BIG, hexc("#15191d"), hexc("#0a0c0e")).convert("RGBA")
    # Faint scan lines of a display.
    lines = Image.new("L", BIG, 0)
    ld = ImageDraw.Draw(lines)
    for y in range(0, BIG[1], int(c(1.5))):
        ld.rectangle([0, y, BIG[0], y + int(c(0.35))], fill=255)
    paint(img, lines, (255, 255, 255, 5))
    d = ImageDraw.Draw(img)
    caption = font("cond-bold", c(6.0))
    dim = hexc("#6f8794")
    # The octets sit at y 27 to 67 of the canvas, the hardware-address pairs at 84 to 114.
    draw_text(d, (c(7.0), c(47.0 - oy)), "IP", caption, dim, anchor="lm", tracking=c(0.6))
    draw_text(d, (c(4.0), c(99.0 - oy)), "MAC", caption, dim, anchor="lm", tracking=c(0.4))
    rule = hexc("#2a333a")
    d.line([c(4.0), c(62.0 - oy), c(WIN_W - 4.0), c(62.0 - oy)], fill=rule, width=int(c(0.4)))
    draw_text(d, (c(WIN_W - 5.0), c(34.0 - oy)), "NETWORK", font("cond-medium", c(4.0)), rule, anchor="rm",
              tracking=c(0.8))
    led_sockets(img, ox, oy)
    return down(img.convert("RGB"), FACE_SIZE)


def mode_window_in_face(knobs):
    """The mode-name window in window units, for the painters that keep it free."""
    ox, oy = window_origin(knobs)
    x, y, w, h = MODE_WINDOW
    return x - ox, y - oy, w, h


