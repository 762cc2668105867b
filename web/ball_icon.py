"""The web app's icon: the play prompt's ball bitmap (a 16-colour .bmp,
drawn by prompt/mkball.cpp) as a square PNG, scaled by nearest pixel."""
import struct
import zlib


def _pixels(bmp):
    """Rows top-down of (r, g, b), from an uncompressed 4- or 8-bit .bmp."""
    if bmp[:2] != b"BM":
        raise ValueError("not a .bmp file")
    offset = struct.unpack_from("<I", bmp, 10)[0]
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", bmp, 18)
    colours = struct.unpack_from("<I", bmp, 46)[0] or (1 << bits)
    if bits not in (4, 8) or compression != 0:
        raise ValueError("only uncompressed 4- and 8-bit .bmp files")
    palette_at = 14 + struct.unpack_from("<I", bmp, 14)[0]
    palette = [tuple(reversed(bmp[palette_at + 4 * i:palette_at + 4 * i + 3])) for i in range(colours)]
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        row = bmp[offset + y * stride:offset + (y + 1) * stride]
        if bits == 8:
            index = list(row[:width])
        else:
            index = [(row[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(width)]
        rows.append([palette[i] for i in index])
    return rows[::-1] if height > 0 else rows


def png(bmp, size, margin=0):
    """The bitmap as a size x size PNG; with a margin (a share of size on
    each side) filled with its corner's colour, as a maskable icon wants
    its picture within the middle 80 %."""
    rows = _pixels(bmp)
    h, w = len(rows), len(rows[0])
    edge = int(size * margin)
    inner = size - 2 * edge
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            if edge <= x < edge + inner and edge <= y < edge + inner:
                raw.extend(rows[(y - edge) * h // inner][(x - edge) * w // inner])
            else:
                raw.extend(rows[0][0])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
