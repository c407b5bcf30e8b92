#!/usr/bin/env bash
# The block size and the block's place in memory for reading and writing a source: the
# I/O floor (io_floor: the source read three times, two files of its size written) with
# blocks of 16 KiB to 1 MiB, page-aligned, and with the program's 256 KiB block starting
# 16, 64 and 96 bytes past a page. All of them run by turns in every round, so that a
# slow spell of a shared machine falls on all; best of the rounds, and the peak memory.
#
#   bench/block_sizes.sh BUILD_DIR
#
# BUILD_DIR is a configured CMake build (Release); io_floor is built in it first.
# Environment: RUNS (best of, default 7), POINTS (of the source, 1400000), TMPDIR,
# KEEP=1 (leave the scratch folder).
set -euo pipefail

die() { echo "block_sizes.sh: $*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: bench/block_sizes.sh BUILD_DIR"
[ -f "$1/CMakeCache.txt" ] || die "$1 is not a configured CMake build"
BUILD=$(cd "$1" && pwd)
cmake --build "$BUILD" --target korvante_bench_io_floor >&2 || die "the build of io_floor failed"
FLOOR=$BUILD/bench/io_floor
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ -x /usr/bin/time ] || die "GNU time is needed for peak memory: apt-get install time"
RUNS=${RUNS:-7}
POINTS=${POINTS:-1400000}

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/korvante-blocks.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch folder kept: $SCRATCH" >&2
else
  trap 'rm -rf "$SCRATCH"' EXIT
fi
python3 "$BENCH/make_source.py" source "$SCRATCH/S.ASM" --points "$POINTS"

# "KIB OFFSET" of every variant, in the order they run within a round.
VARIANTS=("16 0" "64 0" "128 0" "256 0" "512 0" "1024 0" "256 16" "256 64" "256 96")
commands=()
for v in "${VARIANTS[@]}"; do
  read -r kib offset <<<"$v"
  [ ${#commands[@]} -eq 0 ] || commands+=(--and)
  commands+=("$FLOOR" S.ASM f1 f2 "$kib" "$offset")
done
mapfile -t RESULTS < <(python3 "$BENCH/measure.py" --runs "$RUNS" --cwd "$SCRATCH" --clean f1 f2 -- "${commands[@]}")
[ ${#RESULTS[@]} -eq ${#VARIANTS[@]} ] || die "measure.py gave ${#RESULTS[@]} lines for ${#VARIANTS[@]} variants"

printf 'I/O floor of a %d-point source (%.1f MB), best of %d rounds by turns\n\n' \
  "$POINTS" "$(stat -c %s "$SCRATCH/S.ASM" | awk '{ print $1 / 1e6 }')" "$RUNS"
printf '%-10s %-18s %10s %14s %10s\n' "block" "start" "time, s" "against 256" "peak, KiB"
base=$(echo "${RESULTS[3]}" | cut -d' ' -f1)
for i in "${!VARIANTS[@]}"; do
  read -r kib offset <<<"${VARIANTS[$i]}"
  read -r seconds kb <<<"${RESULTS[$i]}"
  if [ "$offset" = 0 ]; then start="page-aligned"; else start="$offset B past a page"; fi
  awk -v k="$kib" -v st="$start" -v s="$seconds" -v b="$base" -v kb="$kb" \
    'BEGIN { printf "%-10s %-18s %10.4f %13.2fx %10d\n", k " KiB", st, s, s / b, kb }'
done
