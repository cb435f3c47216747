#!/usr/bin/env python3
"""Draws the About box picture (Transceiver.bmp: 77 x 50, 16 colours, 4 bits
per pixel, uncompressed) and the program icon (PCat.ico: 16 x 16 and 32 x 32)
into src/app/win32/, beside the resource script that names them.

Run it after changing a drawing and commit the two files it writes; the build
only reads them.
"""

import math
import struct
from pathlib import Path

# The Windows frontend's folder, where PCat.rc takes the two files from.
ART_DIR = Path(__file__).resolve().parent.parent / "src" / "app" / "win32"

# The 16-colour Windows palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00),
    (0x80, 0x00, 0x00),
    (0x00, 0x80, 0x00),
    (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80),
    (0x80, 0x00, 0x80),
    (0x00, 0x80, 0x80),
    (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80),
    (0xFF, 0x00, 0x00),
    (0x00, 0xFF, 0x00),
    (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF),
    (0xFF, 0x00, 0xFF),
    (0x00, 0xFF, 0xFF),
    (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

# 3 x 5 digits for the frequency display, one string per row.
DIGITS = {
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "###", "..#", "###"],
    ".": ["...", "...", "...", "...", ".#."],
}


class Canvas:
    """Palette-indexed pixels; None is transparent (icons only)."""

    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour):
        """Fills left..right, top..bottom, both ends included."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.dot(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        self.bevel(left, top, right, bottom, colour, colour)

    def bevel(self, left, top, right, bottom, light, dark):
        """A raised edge: light top and left, dark bottom and right."""
        for x in range(left, right + 1):
            self.dot(x, top, light)
            self.dot(x, bottom, dark)
        for y in range(top, bottom + 1):
            self.dot(left, y, light)
            self.dot(right, y, dark)

    def disc(self, cx, cy, radius, fill, outline):
        for y in range(cy - radius - 1, cy + radius + 2):
            for x in range(cx - radius - 1, cx + radius + 2):
                d = math.hypot(x - cx, y - cy)
                if d <= radius - 0.5:
                    self.dot(x, y, fill)
                elif d <= radius + 0.5:
                    self.dot(x, y, outline)

    def text(self, x, y, digits, colour):
        for ch in digits:
            for row, line in enumerate(DIGITS[ch]):
                for col, cell in enumerate(line):
                    if cell == "#":
                        self.dot(x + col, y + row, colour)
            x += 4


def draw_transceiver():
    c = Canvas(77, 50, SILVER)
    # Whip antenna at the back, right.
    for y in range(1, 9):
        c.dot(69, y, BLACK)
    c.rect(68, 0, 70, 1, GRAY)
    # Cabinet with feet.
    c.rect(1, 8, 75, 44, GRAY)
    c.frame(1, 8, 75, 44, BLACK)
    c.bevel(2, 9, 74, 43, WHITE, BLACK)
    c.rect(5, 45, 10, 47, BLACK)
    c.rect(66, 45, 71, 47, BLACK)
    # Front panel.
    c.rect(4, 11, 72, 41, SILVER)
    c.bevel(4, 11, 72, 41, GRAY, WHITE)
    # Frequency display: 14.150 in lime on black.
    c.rect(7, 14, 39, 24, BLACK)
    c.bevel(6, 13, 40, 25, GRAY, WHITE)
    c.text(9, 17, "14.150", LIME)
    c.rect(34, 16, 37, 17, AQUA)  # mode mark
    c.rect(34, 20, 37, 21, YELLOW)
    # Signal meter with its needle.
    c.rect(44, 14, 69, 20, WHITE)
    c.frame(43, 13, 70, 21, BLACK)
    for x in range(46, 68, 3):
        c.dot(x, 15, BLACK)
    for x in range(58, 68, 3):
        c.dot(x, 15, RED)
    for step in range(6):
        c.dot(52 + step, 20 - step, RED)
    # Row of push buttons; the red one is the transmit lamp.
    for x, colour in ((7, GRAY), (13, GRAY), (19, GRAY), (25, GRAY), (31, RED), (37, GREEN)):
        c.rect(x, 28, x + 3, 30, colour)
        c.frame(x - 1, 27, x + 4, 31, BLACK)
    # Small knobs: volume, squelch, RF gain.
    for x in (9, 19, 29):
        c.disc(x, 37, 3, GRAY, BLACK)
        c.dot(x, 35, WHITE)
    # Main tuning knob with its finger dimple.
    c.disc(56, 31, 8, GRAY, BLACK)
    c.disc(56, 31, 5, SILVER, GRAY)
    c.disc(59, 28, 1, GRAY, BLACK)
    c.dot(53, 27, WHITE)
    c.dot(52, 28, WHITE)
    return c


def draw_icon(size):
    """A small transceiver: dark cabinet, lime display, one big knob."""
    c = Canvas(size, size, None)
    s = size / 32.0

    def px(v):
        return int(round(v * s))

    c.rect(px(1), px(7), px(30), px(26), GRAY)
    c.frame(px(1), px(7), px(30), px(26), BLACK)
    c.rect(px(3), px(10), px(17), px(16), BLACK)
    c.rect(px(4), px(12), px(16), px(14), LIME)
    c.rect(px(4), px(19), px(7), px(22), RED)
    c.rect(px(10), px(19), px(13), px(22), SILVER)
    c.disc(px(23), px(17), max(2, px(6)), SILVER, BLACK)
    c.dot(px(24), px(15), BLACK)
    c.rect(px(27), px(1), px(27), px(6), BLACK)
    return c


def bmp_4bpp(canvas):
    stride = ((canvas.width * 4 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(canvas.height)):  # bottom-up
        row = bytearray(stride)
        for x, colour in enumerate(canvas.pixels[y]):
            row[x // 2] |= colour << (0 if x % 2 else 4)
        rows += bytes(row)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 4, 0, len(rows), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return header + info + palette + rows


def icon_image(canvas):
    """One icon image: 32-bit colour with alpha, and the 1-bit AND mask."""
    size = canvas.width
    colour = b""
    mask = b""
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        bits = bytearray(mask_stride)
        for x, index in enumerate(canvas.pixels[y]):
            if index is None:
                colour += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = PALETTE[index]
                colour += struct.pack("<BBBB", b, g, r, 255)
        mask += bytes(bits)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return info + colour + mask


def ico(canvases):
    images = [icon_image(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        out += struct.pack("<BBBBHHII", canvas.width, canvas.height, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    (ART_DIR / "Transceiver.bmp").write_bytes(bmp_4bpp(draw_transceiver()))
    (ART_DIR / "PCat.ico").write_bytes(ico([draw_icon(32), draw_icon(16)]))


if __name__ == "__main__":
    main()
