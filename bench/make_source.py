#!/usr/bin/env python3
"""Benchmark inputs for korvante: a large LWM2 source, the four tiles its cell needs,
and the points of the source in binary form for the reference sampling loop.

  make_source.py source OUT [--points N] [--seed S] [--shape scatter|outline]
  make_source.py tiles DIR
  make_source.py points OUT [--points N] [--seed S] [--shape scatter|outline]

Everything is deterministic: the same arguments give the same bytes. The points come
from the same generator as the source (same N, seed and shape), so they are exactly
the points a ReadDem run samples.

Shapes: "scatter" puts every point anywhere in its drawing area, so consecutive points
read far apart in the tiles; "outline" walks each polygon's points around an outline,
so neighbouring points lie close together, as in a user's source.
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


def outline(rng, n):
    """The n points of a closed outline in a drawing area: a wobbly ellipse around a
    random centre, a few units between neighbours."""
    cx, cy = rng.randint(40, 216), rng.randint(40, 216)
    rx, ry = rng.uniform(4, 40), rng.uniform(4, 40)
    phase = rng.uniform(0, 2 * math.pi)
    result = []
    for i in range(n):
        t = phase + 2 * math.pi * i / n
        wobble = 1 + 0.15 * math.sin(5 * t) + rng.uniform(-0.05, 0.05)
        x = round(cx + rx * wobble * math.cos(t))
        y = round(cy + ry * wobble * math.sin(t))
        result.append((min(max(x, 0), 256), min(max(y, 0), 256)))
    return result


def generate(points, seed, shape='scatter'):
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
        shaped = outline(rng, n) if shape == 'outline' else None
        for i in range(n):
            if rng.random() < 0.01:
                yield ('line', '; inside polygon %d' % polygon_no)
            if shaped:
                x, y = shaped[i]
            else:
                x, y = rng.randint(0, 256), rng.randint(0, 256)
            text = '        LWMPoint  %d, %d' % (x, y)
            if rng.random() < 0.03:
                text += ' ; p'
            yield ('line', text)
            yield ('point', xarea, yarea, x, y)
    yield ('line', '; end')


def cmd_source(args):
    with open(args.out, 'wb') as f:
        chunk = []
        for item in generate(args.points, args.seed, args.shape):
            if item[0] == 'line':
                chunk.append(item[1])
                if len(chunk) >= 10000:
                    f.write(('\r\n'.join(chunk) + '\r\n').encode('ascii'))
                    chunk = []
        if chunk:
            f.write(('\r\n'.join(chunk) + '\r\n').encode('ascii'))


def cmd_points(args):
    _, _, xoffs, yoffs = cell_origin(XCELL1, YCELL1)
    out = bytearray(struct.pack('<ff', xoffs, yoffs))
    for item in generate(args.points, args.seed, args.shape):
        if item[0] == 'point':
            out += struct.pack('<hhhh', *item[1:])
    with open(args.out, 'wb') as f:
        f.write(out)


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
    for name, run in (('source', cmd_source), ('points', cmd_points)):
        s = sub.add_parser(name)
        s.add_argument('out')
        s.add_argument('--points', type=int, default=1000000)
        s.add_argument('--seed', type=int, default=1)
        s.add_argument('--shape', choices=('scatter', 'outline'), default='scatter')
        s.set_defaults(run=run)
    s = sub.add_parser('tiles')
    s.add_argument('dir')
    s.set_defaults(run=cmd_tiles)
    args = p.parse_args()
    args.run(args)


if __name__ == '__main__':
    main()
