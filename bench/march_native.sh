#!/usr/bin/env bash
# A build for the host's own CPU against the build given: configures a second build of
# the same tree with -march=native in a scratch folder, then runs NoDem on a large
# source and the line copy (the program's line reader and writer alone) of both builds
# by turns, round after round, so that a slow spell of a shared machine falls on both.
# Prints each one's best and median, and the ratio native / given of the medians with
# the spread of the rounds' own ratios.
#
#   bench/march_native.sh BUILD_DIR
#
# BUILD_DIR is a configured CMake build (Release). Environment: ROUNDS (default 21),
# POINTS (of the source, 1400000), JOBS (for the build, 4), NATIVE_BUILD (a folder for
# the -march=native build, kept and reused; a scratch one otherwise), TMPDIR, KEEP=1.
set -euo pipefail

die() { echo "march_native.sh: $*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: bench/march_native.sh BUILD_DIR"
[ -f "$1/CMakeCache.txt" ] || die "$1 is not a configured CMake build"
BUILD=$(cd "$1" && pwd)
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ -x /usr/bin/time ] || die "GNU time is needed by measure.py: apt-get install time"
ROUNDS=${ROUNDS:-21}
POINTS=${POINTS:-1400000}
JOBS=${JOBS:-4}
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
TYPE=$(cache CMAKE_BUILD_TYPE)
[ "$TYPE" = Release ] || echo "march_native.sh: $BUILD is a '$TYPE' build, not Release" >&2

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/korvante-native.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch folder kept: $SCRATCH" >&2
else
  trap 'rm -rf "$SCRATCH"' EXIT
fi
NATIVE=${NATIVE_BUILD:-$SCRATCH/build}

# The same compiler, type and flags as the build given, with -march=native added.
cmake --build "$BUILD" --target korvante korvante_bench_line_copy -j "$JOBS" >&2 || die "the build of $BUILD failed"
cmake -S "$(cache CMAKE_HOME_DIRECTORY)" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE="$TYPE" \
  -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS) -march=native" \
  -DKORVANTE_PORTABLE="$(cache KORVANTE_PORTABLE)" -DKORVANTE_TESTS=OFF >&2 || die "configuring $NATIVE failed"
cmake --build "$NATIVE" --target korvante korvante_bench_line_copy -j "$JOBS" >&2 || die "the build of $NATIVE failed"

cd "$SCRATCH"
python3 "$BENCH/make_source.py" source S.ASM --points "$POINTS"
printf '2\nS.ASM\n' >nodem.in
NAMES=("NoDem, given" "NoDem, native" "line copy, given" "line copy, native")
: >times.txt
for round in $(seq "$ROUNDS"); do
  # One round: the four, each once, in turns; the given build first in odd rounds.
  if [ $((round % 2)) = 1 ]; then a=$BUILD b=$NATIVE; else a=$NATIVE b=$BUILD; fi
  out=$(python3 "$BENCH/measure.py" --runs 1 --clean TEMP1.TMP 'OUTPUT*.ASM' c1 c2 \
          --stdin nodem.in --stdout nodem.log --stdin nodem.in --stdout nodem.log \
          --stdin /dev/null --stdout /dev/null --stdin /dev/null --stdout /dev/null \
          -- "$a/korvante" --and "$b/korvante" \
          --and "$a/bench/line_copy" S.ASM c1 c2 --and "$b/bench/line_copy" S.ASM c1 c2)
  grep -q "OUTPUT is to file" nodem.log || die "a NoDem run did not end with its output"
  mapfile -t t < <(cut -d' ' -f1 <<<"$out")
  if [ "$a" = "$BUILD" ]; then echo "${t[0]} ${t[1]} ${t[2]} ${t[3]}"; else echo "${t[1]} ${t[0]} ${t[3]} ${t[2]}"; fi >>times.txt
done

printf '%s (%s) against -march=native, %d-point source (%.1f MB), %d rounds by turns\n\n' \
  "$BUILD" "$(cache CMAKE_CXX_COMPILER)" "$POINTS" "$(stat -c %s S.ASM | awk '{ print $1 / 1e6 }')" "$ROUNDS"
python3 - times.txt "${NAMES[@]}" <<'PY'
import statistics, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1])]
names = sys.argv[2:]
cols = list(zip(*rows))
print("%-20s %9s %9s" % ("", "best, s", "median, s"))
for name, col in zip(names, cols):
    print("%-20s %9.4f %9.4f" % (name, min(col), statistics.median(col)))
print()
for what, given, native in (("NoDem", 0, 1), ("line copy", 2, 3)):
    ratios = sorted(r[native] / r[given] for r in rows)
    print("%-10s native / given: medians %.3f, best %.3f; the rounds' ratios %.3f to %.3f (middle half %.3f to %.3f)" % (
        what, statistics.median(cols[native]) / statistics.median(cols[given]),
        min(cols[native]) / min(cols[given]), ratios[0], ratios[-1],
        ratios[len(ratios) // 4], ratios[(3 * len(ratios)) // 4]))
PY
