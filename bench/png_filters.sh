#!/usr/bin/env bash
# How the preview's PNG filter and zlib level were chosen: makes the pictures of
# preview.sh (one tile with its source, 2 x 2 tiles of mountains) with the tool, then
# png_filters takes each picture's rows back out and deflates them by every filter and
# level (zlib alone, one core).
#
#   bench/png_filters.sh BUILD_DIR
#
# BUILD_DIR is a configured CMake build (Release). Environment: RUNS (best of, default 3).
set -euo pipefail

die() { echo "png_filters.sh: $*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: bench/png_filters.sh BUILD_DIR"
[ -f "$1/CMakeCache.txt" ] || die "$1 is not a configured CMake build"
BUILD=$(cd "$1" && pwd)
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmake --build "$BUILD" --target korvante_bench_png_filters >&2 || die "the build of png_filters failed"

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/korvante-filters.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
# preview.sh's own pictures, made once, its scratch folder kept inside this one.
TMPDIR=$SCRATCH KEEP=1 RUNS=1 "$BENCH/preview.sh" "$BUILD" >/dev/null 2>"$SCRATCH/preview.log" ||
  { cat "$SCRATCH/preview.log" >&2; die "preview.sh failed"; }
PICTURES=$(echo "$SCRATCH"/korvante-preview.*)
{ [ -f "$PICTURES/one/P.png" ] && [ -f "$PICTURES/four/P.png" ]; } || die "preview.sh left no pictures in $PICTURES"
"$BUILD/bench/png_filters" "$PICTURES/one/P.png" "${RUNS:-3}" | sed "s|$PICTURES/one/P.png|one tile|"
"$BUILD/bench/png_filters" "$PICTURES/four/P.png" "${RUNS:-3}" | sed "s|$PICTURES/four/P.png|2 x 2 tiles|"
