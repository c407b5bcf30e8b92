#!/usr/bin/env python3
"""Checks a PNG that korvante-tiles preview wrote, with Python's own zlib: the chunk
CRCs, the zlib stream (and its Adler-32), the size, and the pixels of given colours.

usage: check_png.py FILE WIDTH HEIGHT [R,G,B=MIN_COUNT]...
Exit 0 when all holds; otherwise one line on stderr and exit 1."""
import struct
import sys
import zlib


def fail(message):
    sys.stderr.write(f"{sys.argv[1]}: {message}\n")
    sys.exit(1)


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(f"CRC of {kind!r} wrong")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
        if kind == b"IEND":
            break
    if at != len(data):
        fail("bytes behind IEND")
    if header != (width, height, 8, 2, 0, 0, 0):
        fail(f"header {header}, want {width} x {height} 8-bit RGB")
    raw = zlib.decompress(idat)  # checks the Adler-32 too
    row = 1 + 3 * width
    if len(raw) != row * height:
        fail(f"{len(raw)} bytes of image data, want {row * height}")
    counts = {}
    for y in range(height):
        line = raw[y * row:(y + 1) * row]
        if line[0] != 0:
            fail(f"row {y} has filter {line[0]}")
        for x in range(1, row, 3):
            pixel = line[x:x + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
    for want in sys.argv[4:]:
        colour, least = want.split("=")
        key = bytes(int(v) for v in colour.split(","))
        if counts.get(key, 0) < int(least):
            fail(f"{counts.get(key, 0)} pixels of {colour}, want at least {least}")


main()
