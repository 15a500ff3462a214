#!/usr/bin/python3
"""Draws every skin picture of the editor into Resources/skin/ (or the folder given).

    tools/skin/make_skin.py [--out FOLDER] [--jobs N]

Needs Debian's python3-pil and the font packages named in skincommon.FONTS. The output
depends only on this repository (the knob layout is read from Source/core/GlobalSettings.cpp):
the noise is seeded, the PNG files carry no time stamps and the JPEG no EXIF, so running it
again gives the same bytes; a unit test checks that against the committed pictures."""
import argparse
import os
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

sys.dont_write_bytecode = True  # keeps the checkout clean when the tests run it
sys.path.insert(0, str(Path(__file__).resolve().parent))

import extras  # noqa: E402
import knobs  # noqa: E402
import meters  # noqa: E402
import panel  # noqa: E402
from skincommon import REPO, Image, check_fonts, knob_table, save_jpeg, save_png  # noqa: E402


def write_panel(out, table):
    save_png(panel.front_panel(table), out / "FrontPanel.png")
    save_png(panel.overlay_frame(table), out / "OverlayFrame.png")


def write_meters(out, table):
    for n, (face, preview) in enumerate(meters.meter_faces(table), start=1):
        save_png(face, out / f"MeterFace{n:02d}.png")
        save_png(preview, out / f"MeterPreview{n:02d}.png")
    save_png(meters.address_face(table), out / "AddressFace.png")


def write_knob_strip(out, table):
    # The octree keeps the long strips free of dithering noise, which would not compress.
    save_png(knobs.knob_strip(), out / "KnobStrip.png", method=Image.Quantize.FASTOCTREE)


def write_small(out, table):
    save_png(knobs.mode_knob_strip(), out / "ModeKnobStrip.png", method=Image.Quantize.FASTOCTREE)
    for n, strip in enumerate(extras.mode_names(), start=1):
        save_png(strip, out / f"ModeName{n:02d}.png")
    for name, tile in extras.leds().items():
        save_png(tile, out / f"{name}.png")
    save_png(extras.load_animation(), out / "LoadAnimation.png", palette=False, bits=4)
    save_png(extras.sad_face(), out / "SadFace.png")
    save_png(extras.logo(), out / "Logo.png", palette=False)
    save_jpeg(extras.preset_background(), out / "PresetBackground.jpg")
    save_png(extras.folder_icon(), out / "FolderIcon.png", palette=False)


JOBS = [write_meters, write_knob_strip, write_panel, write_small]


def run(job, out, table):
    job(out, table)
    return job.__name__


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=REPO / "Resources" / "skin")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    check_fonts()
    table = knob_table()
    args.out.mkdir(parents=True, exist_ok=True)
    if args.jobs > 1:
        with ProcessPoolExecutor(max_workers=args.jobs) as pool:
            for done in [pool.submit(run, job, args.out, table) for job in JOBS]:
                done.result()
    else:
        for job in JOBS:
            run(job, args.out, table)
    total = 0
    for path in sorted(args.out.iterdir()):
        total += path.stat().st_size
        print(f"{path.stat().st_size:>9}  {path.name}")
    print(f"{total:>9}  total")


if __name__ == "__main__":
    main()
