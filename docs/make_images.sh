#!/usr/bin/env bash
# Makes the guide's pictures from examples/ with the built programs: the demo tile's
# preview (a third of its size, so that the guide stays small), the demo cell's preview with its
# polygons, and the map picture of the guide's example batch. The same build makes the
# same bytes every time; --check makes them in a scratch folder and compares them with
# docs/images/ instead of writing there.
#
# usage: docs/make_images.sh BUILD_DIR                 (writes docs/images/)
#        docs/make_images.sh --check BUILD_DIR WORK    (compares, exit 1 on a difference)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
images=$top/docs/images

check=0
if [ "${1-}" = --check ]; then
  check=1
  shift
fi
if [ $# -ne $((check ? 2 : 1)) ]; then
  sed -n 's/^# usage: /usage: /p; s/^#        /       /p' "$0" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
tiles_tool=$build/tools/korvante-tiles
program=$build/korvante
for exe in "$tiles_tool" "$program"; do
  [ -x "$exe" ] || { echo "make_images.sh: $exe is not built" >&2; exit 2; }
done

if [ "$check" = 1 ]; then
  work=$2
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
rm -rf "$work"
mkdir -p "$work/tiles" "$work/cells" "$work/made"
cd "$work"

# The same steps as the guide's, in a folder of their own.
"$tiles_tool" convert -o tiles "$top/examples/N44W072.hgt.gz" >/dev/null
cp "$top/examples/WHITEMTN.ASM" "$top/examples/ALPS.ASM" .
cp WHITEMTN.ASM ALPS.ASM cells/
"$tiles_tool" preview -o tile-full.png tiles/N44W072B.DEM --source WHITEMTN.ASM >/dev/null
# Two pixels a sample show the polygons and their points' colours at half the bytes of four.
"$tiles_tool" preview --cell --scale 2 -o made/demo-cell.png tiles/N44W072B.DEM --source WHITEMTN.ASM >/dev/null
# The batch's failure of ALPS.ASM is what the guide shows; the picture is made all the same.
"$tiles_tool" batch --korvante "$program" --jobs 1 --tiles tiles -o out cells/*.ASM >/dev/null 2>&1 || true
[ -f out/batch-map.png ] || { echo "make_images.sh: the batch drew no map picture" >&2; exit 1; }
cp out/batch-map.png made/batch-map.png

# The whole tile at one pixel a sample is 2.4 MB: each 3 x 3 block becomes its mean.
"${PYTHON:-python3}" - tile-full.png made/demo-tile.png <<'EOF'
import struct, sys, zlib

def chunks(data):
    at = 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + size]
        at += 12 + size

def read_rgb(path):
    with open(path, "rb") as f:
        data = f.read()
    header = dict(chunks(data))[b"IHDR"]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if (depth, colour, interlace) != (8, 2, 0):
        sys.exit("make_images.sh: %s is not the 8-bit RGB PNG that preview writes" % path)
    raw = zlib.decompress(b"".join(body for kind, body in chunks(data) if kind == b"IDAT"))
    stride, rows, above = width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = above[i]
            c = above[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        above = line
    return width, height, rows

def shrink(width, height, rows, n):
    # A last row or column short of n samples repeats its edge, so the strip below keeps it.
    out_w, out_h = (width + n - 1) // n, (height + n - 1) // n
    out = []
    for y in range(out_h):
        ys = [rows[min(n * y + j, height - 1)] for j in range(n)]
        line = bytearray(out_w * 3)
        for x in range(out_w):
            xs = [min(n * x + j, width - 1) * 3 for j in range(n)]
            for k in range(3):
                line[x * 3 + k] = (sum(r[i + k] for r in ys for i in xs) + n * n // 2) // (n * n)
        out.append(line)
    return out_w, out_h, out

def write_rgb(path, width, height, rows):
    # Paeth on every row: it packs shaded relief tighter than the other filters.
    above, raw = bytearray(width * 3), bytearray()
    for line in rows:
        raw.append(4)
        for i in range(len(line)):
            a = line[i - 3] if i >= 3 else 0
            b = above[i]
            c = above[i - 3] if i >= 3 else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            raw.append((line[i] - (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255)
        above = line
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))

write_rgb(sys.argv[2], *shrink(*read_rgb(sys.argv[1]), 3))
EOF

if [ "$check" = 0 ]; then
  mkdir -p "$images"
  cp made/*.png "$images/"
  ls -l "$images"
  exit 0
fi
status=0
for made in made/*.png; do
  name=$(basename "$made")
  if ! cmp -s "$made" "$images/$name"; then
    echo "docs/images/$name is not what docs/make_images.sh makes now (made: $work/$made)" >&2
    status=1
  fi
done
for kept in "$images"/*.png; do
  [ -f "made/$(basename "$kept")" ] || { echo "docs/images/$(basename "$kept") is made by nothing" >&2; status=1; }
done
if [ "$status" -ne 0 ]; then
  echo "If the change to the pictures is meant, run docs/make_images.sh BUILD_DIR and commit docs/images/." >&2
fi
exit "$status"
