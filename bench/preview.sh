#!/usr/bin/env bash
# Size and speed of korvante-tiles preview on real terrain: one tile (the demo tile with
# its source) and 2 x 2 tiles of mountains (the demo tile and three mirror images of it,
# so that no tile repeats another); a region of 12 x 8 tiles scaled down (the demo tile
# under all 96 names, hard links); and the batch overview of 40 x 40 cells over the
# 300 tiles they lie on. Prints a table with PASS/FAIL per target; exits 0
# unless something broke.
#
#   bench/preview.sh BUILD_DIR
#
# BUILD_DIR is a configured CMake build (Release); the tool is built in it first.
#
# Environment: RUNS (best of, default 3), TMPDIR, KEEP=1 (leave the scratch folder).
set -euo pipefail

die() { echo "preview.sh: $*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: bench/preview.sh BUILD_DIR"
[ -f "$1/CMakeCache.txt" ] || die "$1 is not a configured CMake build"
BUILD=$(cd "$1" && pwd)
cmake --build "$BUILD" --target korvante-tiles korvante_bench_overview >&2 || die "the build of korvante-tiles failed"
TOOL=$BUILD/tools/korvante-tiles
OVERVIEW=$BUILD/bench/overview
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
EXAMPLES=$BENCH/../examples
[ -x /usr/bin/time ] || die "GNU time is needed for peak memory: apt-get install time"
command -v python3 >/dev/null || die "python3 is needed"
RUNS=${RUNS:-3}

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/korvante-preview.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch folder kept: $SCRATCH" >&2
else
  trap 'rm -rf "$SCRATCH"' EXIT
fi
cd "$SCRATCH"
measure() { python3 "$BENCH/measure.py" --runs "$RUNS" "$@"; }

mkdir one four
gunzip -c "$EXAMPLES/N44W072.hgt.gz" >N44W072.hgt
"$TOOL" convert -o one N44W072.hgt >/dev/null
cp "$EXAMPLES/WHITEMTN.ASM" one/
# The same mountains turned four ways: as hard to pack as four different tiles.
python3 - one/N44W072B.DEM four <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()
rows = [data[i * 2402:(i + 1) * 2402] for i in range(1201)]
def mirrored(row):
    samples = array.array("h", row)
    samples.reverse()
    return samples.tobytes()
tiles = {"N44W072": rows, "N44W071": rows[::-1],
         "N43W072": [mirrored(r) for r in rows], "N43W071": [mirrored(r) for r in rows[::-1]]}
for name, tile in tiles.items():
    open("%s/%sB.DEM" % (sys.argv[2], name), "wb").write(b"".join(tile))
PY

# Hard links of one tile: the region's files cost no disk, and each is read as its own.
mkdir region
python3 - one/N44W072B.DEM region <<'PY'
import os, sys
for lat in range(33, 48):
    for lon in range(7, 27):
        os.link(sys.argv[1], "%s/N%02dE%03dB.DEM" % (sys.argv[2], lat, lon))
PY
REGION_TILES=$(cd region && for lat in $(seq 36 43); do for lon in $(seq 10 21); do printf 'N%02dE%03dB.DEM ' "$lat" "$lon"; done; done)

read -r ONE_S ONE_KB < <(measure --cwd one --clean P.png -- "$TOOL" preview -o P.png N44W072B.DEM --source WHITEMTN.ASM)
ONE_BYTES=$(stat -c %s one/P.png)
read -r FOUR_S FOUR_KB < <(measure --cwd four --clean P.png -- "$TOOL" preview -o P.png \
  N44W072B.DEM N44W071B.DEM N43W072B.DEM N43W071B.DEM)
FOUR_BYTES=$(stat -c %s four/P.png)
# shellcheck disable=SC2086  # the names are one word each
read -r REGION_S REGION_KB < <(measure --cwd region --clean P.png -- "$TOOL" preview -o P.png $REGION_TILES)
read -r MAP_S MAP_KB < <(measure --cwd region --clean MAP.png -- "$OVERVIEW" MAP.png . 40 40)

# The first writer's file for the same picture, from its layout: signature, IHDR, one
# IDAT of a zlib stream of stored blocks of at most 65535 bytes (5 bytes of head each),
# IEND. Row bytes: a filter byte and three a pixel.
stored() {  # WIDTH HEIGHT
  local raw=$(( (3 * $1 + 1) * $2 ))
  echo $(( 8 + 25 + 12 + 2 + 5 * ((raw + 65534) / 65535) + raw + 4 + 12 ))
}
awk -v runs="$RUNS" -v ob="$ONE_BYTES" -v os="$(stored 1201 1225)" -v ot="$ONE_S" -v okb="$ONE_KB" \
    -v fb="$FOUR_BYTES" -v fs="$(stored 2401 2425)" -v ft="$FOUR_S" -v fkb="$FOUR_KB" \
    -v rt="$REGION_S" -v rkb="$REGION_KB" -v mt="$MAP_S" -v mkb="$MAP_KB" '
function verdict(ok) { return ok ? "PASS" : "FAIL" }
BEGIN {
  printf "korvante-tiles preview, best of %d runs\n\n", runs
  printf "%-44s %12s %10s  %s\n", "figure", "value", "target", "result"
  printf "%-44s %12d %10s\n", "one tile: PNG bytes", ob, ""
  printf "%-44s %12d %10s\n", "    stored blocks, bytes", os, ""
  printf "%-44s %11.1f%% %10s  %s\n", "    share of stored blocks", 100 * ob / os, "<= 60%", verdict(ob <= 0.6 * os)
  printf "%-44s %12.3f %10s\n", "    time, s", ot, ""
  printf "%-44s %12d %10s\n", "    peak RSS, KiB", okb, ""
  printf "%-44s %12d %10s\n", "2 x 2 tiles: PNG bytes", fb, ""
  printf "%-44s %11.1f%% %10s\n", "    share of stored blocks", 100 * fb / fs, ""
  printf "%-44s %12.3f %10s  %s\n", "    time, s", ft, "< 1", verdict(ft < 1)
  printf "%-44s %12d %10s\n", "    peak RSS, KiB", fkb, ""
  printf "%-44s %12.3f %10s  %s\n", "12 x 8 tiles, 3601 x 2425: time, s", rt, "< 2", verdict(rt < 2)
  printf "%-44s %12d %10s  %s\n", "    peak RSS, KiB", rkb, "< 131072", verdict(rkb < 131072)
  printf "%-44s %12.3f %10s  %s\n", "overview, 40 x 40 cells, 300 tiles: time, s", mt, "< 3", verdict(mt < 3)
  printf "%-44s %12d %10s\n", "    peak RSS, KiB", mkb, ""
}'
