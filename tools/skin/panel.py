"""The front panel (1600 x 437) and the bezel frame drawn over the meter window (1600 x 438).

Both are the editor's 800 x 219 design canvas at twice the size; they are drawn at four
times the canvas and downsampled."""
from skincommon import (FACE_ORIGIN_Y, IMAGE_BUTTON, KNOB_SWEEP, LED_IN, LED_OUT, MODE_WINDOW,
                        TEXT_BUTTONS, Image, ImageChops, ImageDraw, add_grain, blur, down, draw_text,
                        font, hexc, noise, paint, polar, shift, text_mask, vertical_gradient)

S = 4  # drawing pixels per canvas pixel
CANVAS = (800, 219)
BIG = (CANVAS[0] * S, CANVAS[1] * S)

PANEL_TOP = hexc("#34363a")
PANEL_BOTTOM = hexc("#26282b")
ENGRAVE = hexc("#d9d9d3")
ENGRAVE_DIM = hexc("#9c9e9c")

KNOB_WELL_RADIUS = 29.0
TICK_INNER, TICK_OUTER, TICK_MINOR = 31.2, 34.4, 33.0
SCREWS = [(16, 36, 17.0), (16, 183, 61.0), (784, 36, 103.0), (784, 183, 38.0)]


def c(v):
    return v * S


def disk(draw, cx, cy, r, fill):
    draw.ellipse([c(cx - r), c(cy - r), c(cx + r), c(cy + r)], fill=fill)


def ring_mask(cx, cy, r_outer, r_inner):
    m = Image.new("L", BIG, 0)
    d = ImageDraw.Draw(m)
    disk(d, cx, cy, r_outer, 255)
    disk(d, cx, cy, r_inner, 0)
    return m


def rrect_mask(box, radius, size=BIG):
    m = Image.new("L", size, 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(m).rounded_rectangle([c(x0), c(y0), c(x1), c(y1)], radius=c(radius), fill=255)
    return m


# ---------------------------------------------------------------------------- panel

def brushed_base():
    base = vertical_gradient(BIG, PANEL_TOP, PANEL_BOTTOM, [(0.5, hexc("#2d2f33"))])
    streaks = noise(BIG, seed=11, stretch=(64, 1), amount=0.10)
    fine = noise(BIG, seed=12, stretch=(8, 1), amount=0.05)
    grain = Image.blend(streaks, fine, 0.4)
    img = add_grain(base, grain).convert("RGBA")
    # Edges of the unit: a lit top edge, a dark lower edge.
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, BIG[0], c(1.0)], fill=hexc("#55585d"))
    d.rectangle([0, c(1.0), BIG[0], c(2.0)], fill=hexc("#3e4044"))
    d.rectangle([0, BIG[1] - c(2.0), BIG[0], BIG[1] - c(1.0)], fill=hexc("#1d1e20"))
    d.rectangle([0, BIG[1] - c(1.0), BIG[0], BIG[1]], fill=hexc("#131415"))
    return img


def engrave(img, mask, fill=ENGRAVE):
    """Paint-filled engraving: a dark lip above, a faint light lip below, then the fill."""
    paint(img, shift(mask, 0, -S * 0.5), (0, 0, 0, 150))
    paint(img, shift(mask, 0, S * 0.5), (255, 255, 255, 28))
    paint(img, mask, fill)


def recess(img, outer_mask, depth=1.0, floor=hexc("#17181a")):
    """Recesses (any number of shapes in one mask): dark floor, shadow under the upper
    lip, a lit lower lip."""
    paint(img, outer_mask, floor)
    shadow = shift(blur(outer_mask, S * 1.2), 0, S * 1.6 * depth)
    paint(img, ImageChops.subtract(outer_mask, shadow), (0, 0, 0, 170))
    lower_lip = ImageChops.subtract(shift(outer_mask, 0, S * 0.6), outer_mask)
    paint(img, blur(lower_lip, S * 0.3), (255, 255, 255, 60))
    upper_lip = ImageChops.subtract(shift(outer_mask, 0, -S * 0.6), outer_mask)
    paint(img, blur(upper_lip, S * 0.3), (0, 0, 0, 120))


def knob_centre(knob):
    x, y, w, h = knob[:4]
    return x + w / 2.0, y + h / 2.0


def knob_wells(img, knobs):
    wells, collars = Image.new("L", BIG, 0), Image.new("L", BIG, 0)
    for i in range(8):
        cx, cy = knob_centre(knobs[i])
        disk(ImageDraw.Draw(wells), cx, cy, KNOB_WELL_RADIUS, 255)
        collars.paste(255, mask=ring_mask(cx, cy, KNOB_WELL_RADIUS - 0.2, KNOB_WELL_RADIUS - 1.3))
    recess(img, wells)
    paint(img, blur(collars, S * 0.2), (120, 123, 128, 60))


def knob_scales(img, knobs):
    """Ticks round the 300 degree sweep; the stepped mode knob gets numbered dots."""
    marks, numbers = Image.new("L", BIG, 0), Image.new("L", BIG, 0)
    md, nd = ImageDraw.Draw(marks), ImageDraw.Draw(numbers)
    for i in range(8):
        cx, cy = knob_centre(knobs[i])
        if i == 2:
            for k in range(12):
                deg = -KNOB_SWEEP / 2 + KNOB_SWEEP * k / 11
                px, py = polar(cx, cy, 32.6, deg)
                disk(md, px, py, 1.05, 255)
                tx, ty = polar(cx, cy, 38.4, deg)
                nd.text((c(tx), c(ty)), str(k + 1), font=font("cond-medium", c(4.8)), fill=255, anchor="mm")
            continue
        for k in range(21):
            deg = -KNOB_SWEEP / 2 + KNOB_SWEEP * k / 20
            major = k % 2 == 0
            p0 = polar(cx, cy, TICK_INNER, deg)
            p1 = polar(cx, cy, TICK_OUTER if major else TICK_MINOR, deg)
            md.line([(c(p0[0]), c(p0[1])), (c(p1[0]), c(p1[1]))], fill=255,
                    width=int(c(0.75 if major else 0.5)))
    engrave(img, marks)
    engrave(img, numbers, ENGRAVE_DIM)


def knob_labels(img, knobs):
    labels = Image.new("L", BIG, 0)
    ld = ImageDraw.Draw(labels)
    for i in range(8):
        cx, cy = knob_centre(knobs[i])
        top = cy - (38.4 + 3.2 if i == 2 else TICK_OUTER + 2.6)
        draw_text(ld, (c(cx), c(top)), knobs[i][4].upper(), font("cond-medium", c(6.6)), 255,
                  anchor="ms", tracking=c(0.9))
    engrave(img, labels)


def local_gradient(box, top, bottom):
    """A full-canvas RGBA layer holding a vertical gradient only inside box."""
    x0, y0, x1, y1 = (int(round(c(v))) for v in box)
    layer = Image.new("RGBA", BIG, (0, 0, 0, 0))
    layer.paste(vertical_gradient((x1 - x0, y1 - y0), top, bottom).convert("RGBA"), (x0, y0))
    return layer


def screws(img):
    holes, heads = Image.new("L", BIG, 0), Image.new("L", BIG, 0)
    for cx, cy, _ in SCREWS:
        disk(ImageDraw.Draw(holes), cx, cy, 5.2, 255)
        disk(ImageDraw.Draw(heads), cx, cy, 4.4, 255)
    recess(img, holes, depth=0.6)
    paint(img, blur(shift(heads, S * 0.4, S * 0.9), S * 0.8), (0, 0, 0, 160))
    metal = Image.new("RGBA", BIG, (0, 0, 0, 0))
    for cx, cy, _ in SCREWS:
        metal.alpha_composite(local_gradient((cx - 4.5, cy - 4.5, cx + 4.5, cy + 4.5),
                                             hexc("#d2d5d9"), hexc("#60636a")))
    metal.putalpha(ImageChops.multiply(metal.getchannel("A"), heads))
    img.alpha_composite(metal)
    sockets, lips = Image.new("L", BIG, 0), Image.new("L", BIG, 0)
    for cx, cy, turn in SCREWS:
        # A hex socket, turned a little differently on every screw.
        pts = [polar(cx, cy, 1.9, turn + 60 * k) for k in range(6)]
        ImageDraw.Draw(sockets).polygon([(c(px), c(py)) for px, py in pts], fill=255)
        lips.paste(255, mask=ring_mask(cx, cy, 4.4, 3.9))
    paint(img, sockets, hexc("#1a1b1d"))
    paint(img, blur(lips, S * 0.2), (255, 255, 255, 50))


def button_plate(img):
    x0, y0, x1, y1 = TEXT_BUTTONS
    recess(img, rrect_mask((x0 - 2, y0 - 2, x1 + 2, y1 + 2), 2.5), depth=0.7, floor=hexc("#1c1d20"))


def image_button_mount(img):
    x, y, w, h = IMAGE_BUTTON
    cx, cy = x + w / 2.0, y + h / 2.0
    recess(img, ring_mask(cx, cy, w / 2.0 + 1.6, 0), depth=0.8)
    paint(img, blur(ring_mask(cx, cy, w / 2.0 + 1.4, w / 2.0 + 0.4), S * 0.3), (150, 152, 156, 70))


def display_recess(img, meter):
    x, y, w, h = meter
    bottom = MODE_WINDOW[1] + MODE_WINDOW[3]
    recess(img, rrect_mask((x - 1, y - 1, x + w + 1, bottom + 1), 2.0), floor=hexc("#0b0c0d"))


def branding(img):
    name = text_mask(BIG, (c(400), c(15.6)), "QUELLMARINDOVASTREL", font("cond-bold", c(8.2)),
                     anchor="ms", tracking=c(2.1))
    engrave(img, name)
    maker = text_mask(BIG, (c(420), c(205.5)), "HARVELT AUDIO WERKHAUS", font("cond-medium", c(5.0)),
                      anchor="ms", tracking=c(1.2))
    engrave(img, maker, ENGRAVE_DIM)
    line = Image.new("L", BIG, 0)
    ImageDraw.Draw(line).rectangle([c(372), c(197.6), c(468), c(197.6) + S * 0.45], fill=255)
    engrave(img, line, ENGRAVE_DIM)


def front_panel(knobs):
    img = brushed_base()
    display_recess(img, knobs[8][:4])
    button_plate(img)
    image_button_mount(img)
    knob_wells(img, knobs)
    knob_scales(img, knobs)
    knob_labels(img, knobs)
    screws(img)
    branding(img)
    return down(img.convert("RGB"), (1600, 437))


# ---------------------------------------------------------------------------- bezel

def bezel_box(knobs):
    x, y, w, h = knobs[8][:4]
    bottom = MODE_WINDOW[1] + MODE_WINDOW[3]
    outer = (x - 7.0, y - 6.5, x + w + 7.0, bottom + 8.5)
    window = (x + 2.0, FACE_ORIGIN_Y + 1.0, x + w - 2.0, bottom - 1.0)
    return outer, window


def overlay_frame(knobs):
    outer, window = bezel_box(knobs)
    img = Image.new("RGBA", BIG, (0, 0, 0, 0))
    outer_mask, win = rrect_mask(outer, 4.0), rrect_mask(window, 1.6)
    frame_mask = ImageChops.subtract(outer_mask, win)
    # The frame's shadow on the panel, then the satin black frame itself.
    paint(img, ImageChops.subtract(blur(shift(outer_mask, 0, S * 1.2), S * 1.4), win), (0, 0, 0, 130))
    body = local_gradient(outer, hexc("#4a4c51"), hexc("#1f2023"))
    body.putalpha(frame_mask)
    img.alpha_composite(body)
    # Bevels: lit top edge and dark bottom edge outside; a dark chamfer into the window.
    paint(img, blur(ImageChops.subtract(outer_mask, shift(outer_mask, 0, S * 0.8)), S * 0.2),
          (255, 255, 255, 70))
    paint(img, blur(ImageChops.subtract(outer_mask, shift(outer_mask, 0, -S * 0.8)), S * 0.2),
          (0, 0, 0, 120))
    chamfer = ImageChops.subtract(blur(win, S * 0.9).point(lambda v: 255 if v > 8 else 0), win)
    paint(img, chamfer, (8, 8, 9, 230))
    paint(img, ImageChops.subtract(chamfer, shift(chamfer, 0, -S * 0.5)), (255, 255, 255, 55))
    # The glass: a shadow under its upper edge and a faint diagonal reflection.
    paint(img, ImageChops.subtract(win, shift(blur(win, S * 2.0), 0, S * 2.2)), (0, 0, 0, 150))
    sheen = Image.new("L", BIG, 0)
    x0, y0, x1, y1 = window
    ImageDraw.Draw(sheen).polygon([(c(x0 + 20), c(y0)), (c(x0 + 62), c(y0)), (c(x0 + 22), c(y1)),
                                   (c(x0 - 20), c(y1))], fill=255)
    paint(img, ImageChops.multiply(blur(sheen, S * 6), win), (255, 255, 255, 26))
    # Captions of the clip lamps on the lower rail.
    for (lx, ly, lw, lh), caption in ((LED_IN, "IN"), (LED_OUT, "OUT")):
        m = text_mask(BIG, (c(lx + lw / 2.0), c(outer[3] - 2.1)), caption, font("cond-bold", c(4.4)),
                      anchor="ms", tracking=c(0.5))
        paint(img, shift(m, 0, -S * 0.4), (0, 0, 0, 140))
        paint(img, m, hexc("#c8c9c4"))
    return down(img, (1600, 438))
