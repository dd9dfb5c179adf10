#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's artwork: the application icon (muxaphon.ico) and the banner (banner.bmp).

ImageMagick renders the pictures; this script packs them into exactly the formats the resource
script needs, which ImageMagick's own writers do not promise:
  muxaphon.ico  two images, 32x32 and 16x16, 4 bits per pixel with the 16-colour VGA palette,
                opaque (AND mask all zero): three stacked cubes on a blue ground.
  banner.bmp    283x59, 8 bits per pixel, 256-entry palette, BI_RGB, rows bottom-up:
                yellow lettering, blurred as if in motion, on black.

Run it by hand after changing the pictures and commit both outputs; the build does not run it.
Usage: draw_artwork.py [output-directory]   (default: the directory of this script)
"""

import os
import struct
import subprocess
import sys
import tempfile

# The 16 colours of the standard VGA palette, in their usual order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

BANNER_WIDTH, BANNER_HEIGHT = 283, 59
BANNER_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf"


def render_rgb(args, width, height):
    """Runs ImageMagick and returns the picture as rows of (r, g, b), top row first."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.ppm")
        subprocess.run(["convert", *args, "-alpha", "off", "-depth", "8", out], check=True)
        with open(out, "rb") as f:
            data = f.read()
    # Binary PPM: "P6 <w> <h> 255" and one whitespace byte, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields != [b"P6", str(width).encode(), str(height).encode(), b"255"]:
        raise SystemExit(f"unexpected picture from convert: {fields}")
    pixels = data[pos:pos + width * height * 3]
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb)))


def cube_faces(x, y, w):
    """Isometric cube with its top vertex at (x, y) and half-width w: top, left, right face."""
    top = [(x, y), (x + w, y + w / 2), (x, y + w), (x - w, y + w / 2)]
    left = [(x - w, y + w / 2), (x, y + w), (x, y + 2 * w), (x - w, y + 1.5 * w)]
    right = [(x, y + w), (x + w, y + w / 2), (x + w, y + 1.5 * w), (x, y + 2 * w)]
    return top, left, right


def icon_mvg(canvas, icon_size):
    """Drawing commands for a `canvas`-pixel picture of the `icon_size` icon (laid out on 32 units)."""
    k = canvas / 32.0
    # Outlines one icon pixel wide at 32x32; thinner at 16x16, where they would swallow the faces.
    stroke = canvas / icon_size * (1.0 if icon_size >= 32 else 0.6)
    cmds = ["fill #000080 stroke none rectangle 0,0 %d,%d" % (canvas - 1, canvas - 1)]
    # Two cubes side by side, a third resting on them; drawn back to front.
    cubes = [
        (9, 13, ("#ffff00", "#808000", "#ff0000")),
        (23, 13, ("#00ffff", "#008080", "#00ff00")),
        (16, 3, ("#ffffff", "#808080", "#c0c0c0")),
    ]
    for cx, cy, colours in cubes:
        for face, colour in zip(cube_faces(cx, cy, 7), colours):
            points = " ".join("%.2f,%.2f" % (px * k, py * k) for px, py in face)
            cmds.append("fill %s stroke #000000 stroke-width %.2f polygon %s" % (colour, stroke, points))
    return " ".join(cmds)


def icon_image(size):
    """One ICO image: BITMAPINFOHEADER (height doubled for the mask), palette, XOR rows, AND rows."""
    scale = 8  # draw large and reduce, so the small sizes keep their shape
    big = size * scale
    rows = render_rgb(["-size", "%dx%d" % (big, big), "xc:#000080",
                       "-draw", icon_mvg(big, size), "-filter", "box", "-resize", "%dx%d" % (size, size)],
                      size, size)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray(xor_stride)
        for x, rgb in enumerate(row):
            index = nearest(VGA16, rgb)
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        xor += line
    mask = bytes(and_stride * size)  # every pixel opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in VGA16)
    return header + palette + bytes(xor) + mask


def write_icon(path):
    images = [(32, icon_image(32)), (16, icon_image(16))]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    for _, image in images:
        out += image
    with open(path, "wb") as f:
        f.write(out)


def write_banner(path):
    text = ["-fill", "#ffd800", "-font", BANNER_FONT, "-pointsize", "44", "-gravity", "center",
            "-annotate", "+6+0", "Muxaphon"]
    rows = render_rgb([
        "-size", "%dx%d" % (BANNER_WIDTH, BANNER_HEIGHT), "xc:black", *text,
        # A streak trailing to the left, then the sharp lettering over it.
        "(", "+clone", "-motion-blur", "0x18+180", ")",
        "(", "-size", "%dx%d" % (BANNER_WIDTH, BANNER_HEIGHT), "xc:black", *text,
        "-motion-blur", "0x3+180", ")",
        "-delete", "0", "-compose", "lighten", "-composite",
        "+dither", "-colors", "256"], BANNER_WIDTH, BANNER_HEIGHT)
    palette = sorted({rgb for row in rows for rgb in row})
    if len(palette) > 256:
        raise SystemExit("banner has more than 256 colours")
    index = {rgb: i for i, rgb in enumerate(palette)}
    palette += [(0, 0, 0)] * (256 - len(palette))
    stride = (BANNER_WIDTH + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        pixels += bytes(index[rgb] for rgb in row) + bytes(stride - BANNER_WIDTH)
    colour_table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colour_table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, BANNER_WIDTH, BANNER_HEIGHT, 1, 8, 0, len(pixels),
                       2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(file_header + info + colour_table + bytes(pixels))


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(outdir, "muxaphon.ico"))
    write_banner(os.path.join(outdir, "banner.bmp"))


if __name__ == "__main__":
    main()
