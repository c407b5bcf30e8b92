#!/usr/bin/env python3
"""Checks a PNG that korvante-tiles preview wrote, decoded here with Python's own zlib and
a chunk reader of this file: the chunk CRCs, the zlib stream (and its Adler-32), every
row filter of the format undone, the size, the pixels of given colours, and the sha256
of all pixels against a known picture.

usage: check_png.py FILE WIDTH HEIGHT [pixels=SHA256] [R,G,B=MIN_COUNT]...
       check_png.py --pixels FILE      prints the sha256 of the pixels (RGB rows, top first)
Exit 0 when all holds; otherwise one line on stderr and exit 1."""
import hashlib
import struct
import sys
import zlib


def fail(path, message):
    sys.stderr.write(f"{path}: {message}\n")
    sys.exit(1)


def unfilter(path, kind, line, prior):
    """Row `line` (filter byte removed) back to its bytes, `prior` the row above."""
    out = bytearray(line)
    n = len(out)
    if kind == 0:
        return out
    if kind == 1:
        for i in range(3, n):
            out[i] = (out[i] + out[i - 3]) & 0xFF
    elif kind == 2:
        for i in range(n):
            out[i] = (out[i] + prior[i]) & 0xFF
    elif kind == 3:
        for i in range(n):
            left = out[i - 3] if i >= 3 else 0
            out[i] = (out[i] + ((left + prior[i]) >> 1)) & 0xFF
    elif kind == 4:
        # The predictor inline: this loop is most of the decoding time.
        for i in range(n):
            b = prior[i]
            if i < 3:
                out[i] = (out[i] + b) & 0xFF
                continue
            a, c = out[i - 3], prior[i - 3]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - c - c)
            out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
    else:
        fail(path, f"row filter {kind} is not one of the format")
    return out


def decode(path):
    """(width, height, pixels) of an 8-bit RGB PNG without interlace."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path, "no PNG signature")
    at, idat, header = 8, b"", None
    while at < len(data):
        if at + 12 > len(data):
            fail(path, "a chunk is cut off")
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if at + 12 + length > len(data):
            fail(path, f"{kind!r} is cut off")
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(path, f"CRC of {kind!r} wrong")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
        if kind == b"IEND":
            break
    if at != len(data):
        fail(path, "bytes behind IEND")
    if header is None or header[2:] != (8, 2, 0, 0, 0):
        fail(path, f"header {header}, want 8-bit RGB without interlace")
    width, height = header[0], header[1]
    raw = zlib.decompress(idat)  # checks the Adler-32 too
    row = 1 + 3 * width
    if len(raw) != row * height:
        fail(path, f"{len(raw)} bytes of image data, want {row * height}")
    pixels = bytearray()
    prior = bytes(3 * width)
    for y in range(height):
        line = raw[y * row:(y + 1) * row]
        prior = unfilter(path, line[0], line[1:], prior)
        pixels += prior
    return width, height, bytes(pixels)


def main():
    if sys.argv[1:2] == ["--pixels"]:
        print(hashlib.sha256(decode(sys.argv[2])[2]).hexdigest())
        return
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    got_width, got_height, pixels = decode(path)
    if (got_width, got_height) != (width, height):
        fail(path, f"{got_width} x {got_height} pixels, want {width} x {height}")
    counts = None
    for want in sys.argv[4:]:
        key, value = want.split("=")
        if key == "pixels":
            got = hashlib.sha256(pixels).hexdigest()
            if got != value:
                fail(path, f"pixels sha256 {got}, want {value}: not the picture it was")
            continue
        if counts is None:
            counts = {}
            for at in range(0, len(pixels), 3):
                pixel = pixels[at:at + 3]
                counts[pixel] = counts.get(pixel, 0) + 1
        colour = bytes(int(v) for v in key.split(","))
        if counts.get(colour, 0) < int(value):
            fail(path, f"{counts.get(colour, 0)} pixels of {key}, want at least {value}")


main()
