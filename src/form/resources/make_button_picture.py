#!/usr/bin/env python3
"""Writes btOpen.bmp, the picture of the "Parameter eintragen" button.

A 32 x 16 bitmap with 16 colours (4 bits a pixel), two 16 x 16 images side by side:
the normal one, a yellow hand pointing right at a red mark, and the disabled one, the
same outline in grey with a white highlight. Olive (128, 128, 0) is the background;
the window treats the colour of the bottom-left pixel as transparent.

Usage: make_button_picture.py [output.bmp]   (default: btOpen.bmp beside this script)
"""

import os
import struct
import sys

# The 16 standard colours, in their usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, GREY, RED, YELLOW, WHITE = 0, 3, 8, 9, 11, 15

# The normal image, top row first. K outline, Y hand, R mark, '.' background.
HAND = [
    "................",
    "................",
    "................",
    "...KKKKKKKK.....",
    "..KYYYYYYYYK..R.",
    ".KYYYYYYYYYK.RRR",
    ".KYYYYKKKKK...R.",
    ".KYYYYYYYK......",
    ".KYYYYKKKK......",
    ".KYYYYYYYK......",
    ".KYYYYKKK.......",
    ".KYYYYYYK.......",
    "..KYYYYK........",
    "...KKKK.........",
    "................",
    "................",
]

NORMAL_COLOURS = {".": OLIVE, "K": BLACK, "Y": YELLOW, "R": RED}


def normal_image():
    return [[NORMAL_COLOURS[c] for c in row] for row in HAND]


def disabled_image():
    """The outline and the mark in grey, each with a white pixel below and to the right."""
    size = len(HAND)
    drawn = [[c in "KR" for c in row] for row in HAND]
    image = [[OLIVE] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if drawn[y][x]:
                image[y][x] = GREY
            elif x > 0 and y > 0 and drawn[y - 1][x - 1]:
                image[y][x] = WHITE
    return image


def bmp_bytes(rows):
    """A 4-bit BI_RGB bitmap of `rows` (top row first, palette indices)."""
    height = len(rows)
    width = len(rows[0])
    row_bytes = ((width * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):  # bitmaps store the bottom row first
        packed = bytearray()
        for x in range(0, width, 2):
            high = row[x]
            low = row[x + 1] if x + 1 < width else 0
            packed.append((high << 4) | low)
        packed.extend(b"\0" * (row_bytes - len(packed)))
        pixels.extend(packed)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 3780, 3780, 16, 0)
    return file_header + info_header + palette + bytes(pixels)


def main():
    assert all(len(row) == len(HAND) for row in HAND), "the image must be square"
    normal = normal_image()
    disabled = disabled_image()
    assert normal[-1][0] == OLIVE and disabled[-1][0] == OLIVE, "bottom-left must be the background"
    strip = [n + d for n, d in zip(normal, disabled)]
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "btOpen.bmp")
    path = sys.argv[1] if len(sys.argv) > 1 else default
    with open(path, "wb") as out:
        out.write(bmp_bytes(strip))


if __name__ == "__main__":
    main()
