"""The smaller pictures: mode-name strips, clip-lamp tiles, the load animation, the sad
face, the logo, the preset-page background and the folder icon."""
import math

from skincommon import (LED_IN, LED_OUT, MODE_WINDOW, Image, ImageChops, ImageDraw, add_grain, blur,
                        down, draw_text, font, text_width, hexc, mix, noise, paint, radial_mask, shift,
                        vertical_gradient)

MODE_NAMES = ["Clean", "Smooth", "Warm", "Punch", "Glue", "Vintage", "Opto", "Bright", "Deep",
              "Limit", "Crush"]


# ---------------------------------------------------------------------------- mode names

def mode_name(number, name):
    """One 800 x 77 strip, drawn into the 154 x 15 mode window under the meter."""
    wx, wy, ww, wh = MODE_WINDOW
    size = (3200, 308)
    fx, fy = size[0] / ww, size[1] / wh
    img = vertical_gradient(size, hexc("#15181b"), hexc("#0a0b0d")).convert("RGBA")
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, size[0], int(fy * 0.55)], fill=hexc("#050607"))
    d.rectangle([0, int(fy * 0.55), size[0], int(fy * 0.9)], fill=hexc("#24282c"))
    amber = hexc("#e6a13c")
    draw_text(d, (fx * 5.0, fy * 8.4), f"{number:02d}", font("cond-bold", fy * 7.0), amber, anchor="lm",
              tracking=fx * 0.3)
    d.rectangle([fx * 15.2, fy * 4.4, fx * 15.2 + fx * 0.35, fy * 12.4], fill=hexc("#3b4147"))
    text = font("cond-bold", fy * 8.8)
    glow = Image.new("L", size, 0)
    draw_text(ImageDraw.Draw(glow), (fx * 19.0, fy * 8.4), name.upper(), text, 255, anchor="lm",
              tracking=fx * 0.9)
    paint(img, blur(glow, fy * 0.9), (255, 236, 200, 70))
    paint(img, glow, hexc("#f3eee2"))
    for lx, ly, lw, lh in (LED_IN, LED_OUT):
        x0, y0 = (lx - wx) * fx, (ly - wy) * fy
        d.rounded_rectangle([x0, y0, x0 + lw * fx, y0 + lh * fy], radius=fx * 1.6, fill=hexc("#050506"))
        d.rounded_rectangle([x0 + fx * 1.1, y0 + fy * 1.1, x0 + (lw - 1.1) * fx, y0 + (lh - 1.1) * fy],
                            radius=fx, fill=hexc("#1d1513"))
    return down(img.convert("RGB"), (800, 77))


def mode_names():
    return [mode_name(n, name) for n, name in enumerate(MODE_NAMES, start=1)]


# ---------------------------------------------------------------------------- clip lamps

def led(core, edge):
    """A 72 x 45 lit lamp lens in its dark socket; it is shown at 16 x 10."""
    size = (288, 180)
    img = Image.new("RGBA", size, hexc("#050506") + (255,))
    lens = Image.new("L", size, 0)
    ImageDraw.Draw(lens).rounded_rectangle([22, 22, size[0] - 22, size[1] - 22], radius=26, fill=255)
    body = Image.new("RGBA", size, hexc(edge) + (255,))
    paint(body, radial_mask(size, (size[0] / 2, size[1] * 0.55), size[0] * 0.48, 0.1, 1.2), hexc(core))
    body.putalpha(lens)
    paint(img, blur(lens, 14), hexc(edge) + (150,))
    img.alpha_composite(body)
    spec = Image.new("L", size, 0)
    ImageDraw.Draw(spec).rounded_rectangle([52, 34, size[0] - 52, 70], radius=18, fill=255)
    paint(img, ImageChops.multiply(blur(spec, 6), lens), (255, 255, 255, 120))
    return down(img.convert("RGB"), (72, 45))


def leds():
    amber = led("#ffc443", "#ec8206")
    red = led("#ff4a36", "#c30c06")
    return {"LedInAmber": amber, "LedInRed": red, "LedOutAmber": amber.copy(), "LedOutRed": red.copy()}


# ---------------------------------------------------------------------------- load animation

LOAD_INK = hexc("#23405f")


def load_animation():
    """150 frames of twelve dots whose light runs round twice per cycle, so the strip
    loops without a jump; drawn as ink strength and mapped onto 16 shades of white to ink."""
    frame, sup = 300, 4
    big = frame * sup
    strip = Image.new("L", (frame, frame * 150), 0)
    for i in range(150):
        head = 720.0 * i / 150.0
        m = Image.new("L", (big, big), 0)
        d = ImageDraw.Draw(m)
        d.ellipse([big / 2 - 118 * sup, big / 2 - 118 * sup, big / 2 + 118 * sup, big / 2 + 118 * sup],
                  outline=28, width=int(2 * sup))
        for k in range(12):
            behind = (head - 30.0 * k) % 360.0
            t = max(0.0, 1.0 - behind / 330.0) ** 1.6
            strength = 0.16 + 0.84 * t
            r = (10.0 + 7.0 * t) * sup
            a = math.radians(30.0 * k)
            x, y = big / 2 + 88 * sup * math.sin(a), big / 2 - 88 * sup * math.cos(a)
            d.ellipse([x - r, y - r, x + r, y + r], fill=int(255 * strength))
        strip.paste(down(m, (frame, frame)), (0, frame * i))
    palette = []
    for k in range(16):
        palette += list(mix((255, 255, 255), LOAD_INK, k / 15.0))
    out = strip.point(lambda v: int(round(v * 15 / 255.0)))
    out = out.convert("P")
    out.putpalette(palette)
    return out


# ---------------------------------------------------------------------------- sad face

def sad_face():
    """The editor squeezes this 300 x 300 picture into its 154 x 89 meter-sized box, so the
    face is drawn round in that box and stretched to the square here."""
    unit = 12
    size = (154 * unit, 89 * unit)
    img = Image.new("RGBA", size, (255, 255, 255, 255))
    cx, cy, r = 77 * unit, 44.5 * unit, 38 * unit

    def ellipse_mask(x0, y0, x1, y1):
        m = Image.new("L", size, 0)
        ImageDraw.Draw(m).ellipse([x0, y0, x1, y1], fill=255)
        return m

    head = ellipse_mask(cx - r, cy - r, cx + r, cy + r)
    paint(img, blur(shift(head, 0, 2.0 * unit), 2.5 * unit), (30, 50, 80, 60))
    face = Image.new("RGBA", size, hexc("#dfe8f1") + (255,))
    paint(face, radial_mask(size, (cx - 12 * unit, cy - 14 * unit), 46 * unit, 0.1), hexc("#f6f9fc"))
    face.putalpha(head)
    img.alpha_composite(face)
    rim = ImageChops.subtract(head, ellipse_mask(cx - r + 1.4 * unit, cy - r + 1.4 * unit,
                                                 cx + r - 1.4 * unit, cy + r - 1.4 * unit))
    paint(img, rim, LOAD_INK)
    d = ImageDraw.Draw(img)
    ink = LOAD_INK
    for side in (-1, 1):
        ex, ey = cx + side * 13 * unit, cy - 5 * unit
        d.ellipse([ex - 3.4 * unit, ey - 4.6 * unit, ex + 3.4 * unit, ey + 4.6 * unit], fill=ink)
        d.ellipse([ex - 1.6 * unit + side * 0.6 * unit, ey - 3.2 * unit, ex + 0.2 * unit + side * 0.6 * unit,
                   ey - 1.2 * unit], fill=(255, 255, 255))
        # Brows lifted towards the middle.
        bx0, bx1 = ex - side * 6 * unit, ex + side * 5 * unit
        d.line([(bx0, ey - 11 * unit), (bx1, ey - 8.5 * unit)], fill=ink, width=int(2.0 * unit))
    d.arc([cx - 14 * unit, cy + 9 * unit, cx + 14 * unit, cy + 27 * unit], 205, 335, fill=ink,
          width=int(2.4 * unit))
    tx, ty = cx + 17 * unit, cy + 5 * unit
    d.polygon([(tx, ty - 4.5 * unit), (tx - 2.6 * unit, ty + 0.6 * unit), (tx + 2.6 * unit, ty + 0.6 * unit)],
              fill=hexc("#79b8f0"))
    d.ellipse([tx - 2.6 * unit, ty - 1.6 * unit, tx + 2.6 * unit, ty + 3.6 * unit], fill=hexc("#79b8f0"))
    return down(img.convert("RGB"), (300, 300))


# ---------------------------------------------------------------------------- logo

def logo():
    """230 x 80, light on transparent: it sits on the about window's dark-blue band."""
    sup = 4
    size = (230 * sup, 80 * sup)
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # The mark: a meter arc with its needle.
    cx, cy, r = 26 * sup, 50 * sup, 22 * sup
    white = (244, 246, 248, 255)
    d.arc([cx - r, cy - r, cx + r, cy + r], 220, 320, fill=white, width=int(2.2 * sup))
    for k in range(7):
        a = math.radians(-50 + k * 100 / 6.0)
        r0, r1 = r + 1.5 * sup, r + (6 if k % 3 == 0 else 4) * sup
        d.line([(cx + r0 * math.sin(a), cy - r0 * math.cos(a)), (cx + r1 * math.sin(a), cy - r1 * math.cos(a))],
               fill=white, width=int(1.6 * sup))
    a = math.radians(24)
    d.line([(cx, cy), (cx + (r + 2 * sup) * math.sin(a), cy - (r + 2 * sup) * math.cos(a))],
           fill=hexc("#f3a43b") + (255,), width=int(2.0 * sup))
    d.ellipse([cx - 3.2 * sup, cy - 3.2 * sup, cx + 3.2 * sup, cy + 3.2 * sup], fill=white)
    left, right = 58 * sup, 226 * sup
    name = "QUELLMARINDOVASTREL"
    size = 20.0 * sup
    while text_width(name, font("cond-bold", size), 0.3 * sup) > right - left:
        size -= 0.25 * sup
    draw_text(d, (left, 44 * sup), name, font("cond-bold", size), white, anchor="ls", tracking=0.3 * sup)
    d.rectangle([left, 50 * sup, right, 50.7 * sup], fill=hexc("#f3a43b") + (255,))
    maker = "HARVELT AUDIO WERKHAUS"
    maker_font = font("cond-medium", 8.2 * sup)
    spread = (right - left - text_width(maker, maker_font)) / (len(maker) - 1)
    draw_text(d, (left, 62 * sup), maker, maker_font, hexc("#a9c0d6") + (255,), anchor="ls", tracking=spread)
    return down(img, (230, 80))


# ---------------------------------------------------------------------------- preset page

def preset_background():
    """A dark, calm 2560 x 1600 ground; the page shows its upper left part most."""
    w, h = 2560, 1600
    small = (640, 400)
    img = vertical_gradient(small, hexc("#0d1b2b"), hexc("#05090e")).convert("RGBA")
    glows = [((150, 70), 260, "#1d4a6e", 110), ((470, 40), 200, "#123a52", 90),
             ((330, 260), 300, "#0b2236", 120), ((600, 330), 220, "#10283a", 70)]
    for (gx, gy), gr, colour, alpha in glows:
        paint(img, radial_mask(small, (gx, gy), gr, 0.0, 1.8), hexc(colour) + (alpha,))
    # Two long soft light bands, as from a window blind.
    bands = Image.new("L", small, 0)
    bd = ImageDraw.Draw(bands)
    for offset in (90, 190):
        bd.polygon([(offset, 0), (offset + 45, 0), (offset + 325, 400), (offset + 280, 400)], fill=255)
    paint(img, blur(bands, 28), (120, 170, 210, 14))
    big = img.convert("RGB").resize((w, h), Image.BICUBIC)
    return add_grain(big, noise((w, h), seed=77, amount=0.035))


# ---------------------------------------------------------------------------- folder icon

def folder_icon():
    """1600 x 1600; it is drawn at 15 x 15 beside folder names on the dark-blue page."""
    sup = 2
    n = 1600 * sup
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))

    def u(v):
        return v * n / 100.0

    def rr(box, radius):
        m = Image.new("L", (n, n), 0)
        ImageDraw.Draw(m).rounded_rectangle([u(v) for v in box], radius=u(radius), fill=255)
        return m

    back = rr((6, 16, 94, 84), 6)
    tab = Image.new("L", (n, n), 0)
    ImageDraw.Draw(tab).rounded_rectangle([u(6), u(10), u(44), u(30)], radius=u(5), fill=255)
    back = ImageChops.lighter(back, tab)
    paint(img, blur(shift(back, 0, u(1.5)), u(1.5)), (0, 0, 0, 90))
    paint(img, back, hexc("#c98a2c"))
    sheet = rr((10, 22, 90, 60), 3)
    paint(img, sheet, hexc("#f4efe4"))
    front = rr((6, 30, 94, 84), 6)
    body = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    body.paste(vertical_gradient((n, int(u(54))), hexc("#ffd27a"), hexc("#eaa43c")).convert("RGBA"),
               (0, int(u(30))))
    body.putalpha(front)
    paint(img, blur(shift(front, 0, -u(0.8)), u(0.8)), (0, 0, 0, 60))
    img.alpha_composite(body)
    lip = ImageChops.subtract(front, shift(front, 0, u(1.2)))
    paint(img, lip, (255, 244, 214, 200))
    return down(img, (1600, 1600))
