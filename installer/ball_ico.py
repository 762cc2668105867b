"""The installer's icon: the play prompt's ball bitmap as a Windows .ico,
scaled by nearest pixel as the web icons are.  Plain 32-bit images, no
PNG inside: older Windows shows those too.

    ball_ico.py BALL.BMP OUT.ICO
"""
import struct
import sys

from ball_icon import _pixels

SIZES = (16, 24, 32, 48, 64)


def image(rows, size):
    """One icon image: a bottom-up 32-bit DIB (its height counting the
    mask too), then the AND mask, all clear: the picture is square and
    opaque."""
    h, w = len(rows), len(rows[0])
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for y in reversed(range(size)):
        src = rows[y * h // size]
        for x in range(size):
            r, g, b = src[x * w // size]
            pixels += bytes((b, g, r, 255))
    mask = bytes((size + 31) // 32 * 4 * size)
    return header + bytes(pixels) + mask


def ico(bmp):
    rows = _pixels(bmp)
    images = [image(rows, size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: ball_ico.py BALL.BMP OUT.ICO")
    with open(sys.argv[1], "rb") as f:
        data = ico(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
