#!/usr/bin/env python3
"""Benchmark inputs for korvante: a large LWM2 source, the four tiles its cell needs,
and the tile byte offsets its points read.

  make_source.py source OUT [--points N] [--seed S]
  make_source.py tiles DIR
  make_source.py positions OUT [--points N] [--seed S]

Everything is deterministic: the same arguments give the same bytes. The positions
are worked out from the same generator as the source (same N and seed), with the
program's sampling rule, so they are exactly the reads a ReadDem run makes.
"""

import argparse
import math
import os
import random
import struct
import sys

# A cell whose corner tile holds about half of its width and half of its height, so
# that all four tiles are read, each at many scattered places:
# XGeo1 3.75 (Xoffs 0.75), YGeo1 48.1640625 (Yoffs 0.8359375).
XCELL1 = 392
YCELL1 = 119

ROWS = 1201          # rows of a tile, samples in a row
ROW_BYTES = 2402
TILE_BYTES = ROWS * ROW_BYTES  # 2,884,802


def f32(x):
    """Rounds a double to the nearest single, as the program stores named values."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def cell_origin(xcell, ycell):
    xgeo = f32(xcell * 0.46875 - 180)
    ygeo = f32(90 - ycell * 0.3515625)
    xoffs = f32(xgeo - math.floor(xgeo))
    yoffs = f32(1 - (ygeo - math.floor(ygeo)))
    return xgeo, ygeo, xoffs, yoffs


def tile_names(xgeo, ygeo):
    """DEM1..DEM4 without directory (no wrap at 180 degrees: not needed here)."""
    lon, lat = math.floor(xgeo), math.floor(ygeo)

    def latp(v):
        return ('N%02d' % v) if v >= 0 else ('S%02d' % -v)

    def lonp(v):
        return ('E%03d' % v) if v >= 0 else ('W%03d' % -v)

    y1, y2, x1, x2 = latp(lat), latp(lat - 1), lonp(lon), lonp(lon + 1)
    return [y1 + x1 + 'B.DEM', y1 + x2 + 'B.DEM', y2 + x1 + 'B.DEM', y2 + x2 + 'B.DEM']


def polygon_size(rng):
    r = rng.random()
    if r < 0.70:
        return rng.randint(3, 30)
    if r < 0.95:
        return rng.randint(31, 120)
    return rng.randint(121, 200)


def generate(points, seed):
    """Yields ('line', text) for every source line and ('point', xarea, yarea, x, y)
    right after each point statement's line."""
    rng = random.Random(seed)
    yield ('line', '; benchmark source: %d points, seed %d' % (points, seed))
    yield ('line', '        LWMFileHeader 513, 1')
    yield ('line', '        LWMCellID  0001, 0002, %d, %d' % (XCELL1, YCELL1))
    left = points
    area_left = 0
    polygon_no = 0
    while left > 0:
        if area_left == 0:
            xarea, yarea = rng.randint(0, 31), rng.randint(0, 31)
            area_left = rng.randint(1, 8)
            if rng.random() < 0.3:
                yield ('line', '; area %d %d' % (xarea, yarea))
            yield ('line', '        LWMDataAreaDrawPolygons  1, 2, 3, %d, %d' % (xarea, yarea))
        area_left -= 1
        polygon_no += 1
        n = min(polygon_size(rng), left)
        left -= n
        if rng.random() < 0.05:
            yield ('line', ';')
            yield ('line', '; polygon %d' % polygon_no)
        keyword = 'LWMPoly2Ex' if rng.random() < 0.8 else 'LWMPoly2'
        header = '        %s  %d, %d, %d, %d' % (keyword, n, rng.randint(0, 3),
                                              rng.randint(0, 255), rng.randint(0, 99))
        if rng.random() < 0.3:
            header += ' ; poly %d' % polygon_no
        yield ('line', header)
        for _ in range(n):
            if rng.random() < 0.01:
                yield ('line', '; inside polygon %d' % polygon_no)
            x, y = rng.randint(0, 256), rng.randint(0, 256)
            text = '        LWMPoint  %d, %d' % (x, y)
            if rng.random() < 0.03:
                text += ' ; p'
            yield ('line', text)
            yield ('point', xarea, yarea, x, y)
    yield ('line', '; end')


def read_offset(xarea, yarea, xp, yp, xoffs, yoffs, east_open, south_open):
    """(tile 1..4, 0-based byte offset) of the sample that a point reads."""
    xpos = f32((xp / 256 + xarea) * 0.46875 / 32)
    ypos = f32((yp / 256 + yarea) * 0.3515625 / 32)
    row = math.floor((ypos + yoffs) * ROWS)
    col = math.floor((xpos + xoffs) * ROW_BYTES)
    # Points on or past the cell's edges are held to the open tiles.
    row = min(max(row, 0), 2 * ROWS - 1 if south_open else ROWS - 1)
    col = min(max(col, 0), 2 * ROW_BYTES - 1 if east_open else ROW_BYTES - 1)
    south, east = row >= ROWS, col >= ROW_BYTES
    tile = 1 + (1 if east else 0) + (2 if south else 0)
    pos = (row - ROWS if south else row) * ROW_BYTES + (col - ROW_BYTES if east else col)
    if pos % 2 == 0:
        pos += 1       # 1-based: an even position is the second byte of a sample
    return tile, pos - 1


def cmd_source(args):
    with open(args.out, 'wb') as f:
        chunk = []
        for item in generate(args.points, args.seed):
            if item[0] == 'line':
                chunk.append(item[1])
                if len(chunk) >= 10000:
                    f.write(('\r\n'.join(chunk) + '\r\n').encode('ascii'))
                    chunk = []
        if chunk:
            f.write(('\r\n'.join(chunk) + '\r\n').encode('ascii'))


def cmd_positions(args):
    _, _, xoffs, yoffs = cell_origin(XCELL1, YCELL1)
    east_open = xoffs + 0.46875 > 1
    south_open = yoffs + 0.3515625 > 1
    hits = [0, 0, 0, 0]
    out = bytearray()
    for item in generate(args.points, args.seed):
        if item[0] != 'point':
            continue
        tile, off = read_offset(item[1], item[2], item[3], item[4], xoffs, yoffs,
                                east_open, south_open)
        hits[tile - 1] += 1
        out += struct.pack('<II', tile, off)
    with open(args.out, 'wb') as f:
        f.write(out)
    print('reads per tile DEM1..DEM4: %s' % ' '.join(str(h) for h in hits), file=sys.stderr)


def cmd_tiles(args):
    xgeo, ygeo, _, _ = cell_origin(XCELL1, YCELL1)
    os.makedirs(args.dir, exist_ok=True)
    for t, name in enumerate(tile_names(xgeo, ygeo)):
        data = bytearray(TILE_BYTES)
        for r in range(ROWS):
            base = r * ROW_BYTES
            for c in range(ROWS):
                # A smooth slope with a hashed ripple: every sample differs from its
                # neighbours, and the heights span a few hundred metres per tile.
                h = 200 + 300 * t + (r + c) // 8 + ((r * 7919 + c * 104729) % 61)
                struct.pack_into('<h', data, base + 2 * c, h)
        with open(os.path.join(args.dir, name), 'wb') as f:
            f.write(data)
        print(name, file=sys.stderr)


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest='cmd', required=True)
    s = sub.add_parser('source')
    s.add_argument('out')
    s.add_argument('--points', type=int, default=1000000)
    s.add_argument('--seed', type=int, default=1)
    s.set_defaults(run=cmd_source)
    s = sub.add_parser('positions')
    s.add_argument('out')
    s.add_argument('--points', type=int, default=1000000)
    s.add_argument('--seed', type=int, default=1)
    s.set_defaults(run=cmd_positions)
    s = sub.add_parser('tiles')
    s.add_argument('dir')
    s.set_defaults(run=cmd_tiles)
    args = p.parse_args()
    args.run(args)


if __name__ == '__main__':
    main()
