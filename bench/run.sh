#!/usr/bin/env bash
# Speed and memory of korvante on large generated inputs: NoDem against an I/O floor,
# peak memory on two source sizes, and ReadDem against NoDem and against a bare loop
# that places the same points in four tiles held in memory, on a scattered source and on
# one whose points follow polygon outlines; then the tile tool's preview (preview.sh).
# Prints a table with PASS/FAIL per target;
# exits 0 unless something broke (a run failed, or its output is not what the inputs
# must give).
#
#   bench/run.sh BUILD_DIR
#
# BUILD_DIR is a configured CMake build (Release); the program and the benchmark's own
# programs (target korvante_bench) are built in it first.
#
# Environment: RUNS (best of, default 3), BIG_POINTS (1400000), SMALL_POINTS (140000),
# TMPDIR (where the scratch folder goes), KEEP=1 (leave the scratch folder).
set -euo pipefail

die() { echo "run.sh: $*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: bench/run.sh BUILD_DIR"
[ -f "$1/CMakeCache.txt" ] || die "$1 is not a configured CMake build"
BUILD=$(cd "$1" && pwd)
cmake --build "$BUILD" --target korvante_bench >&2 || die "the build of korvante_bench failed"
KORVANTE=$BUILD/korvante
PROGRAMS=$BUILD/bench
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ -x /usr/bin/time ] || die "GNU time is needed for peak memory: apt-get install time"
command -v python3 >/dev/null || die "python3 is needed"
RUNS=${RUNS:-3}
BIG=${BIG_POINTS:-1400000}
SMALL=${SMALL_POINTS:-140000}

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/korvante-bench.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch folder kept: $SCRATCH" >&2
else
  trap 'rm -rf "$SCRATCH"' EXIT
fi
case "$SCRATCH" in *,*) die "the scratch path must hold no comma (it is typed as an answer)";; esac
cd "$SCRATCH"

gen() { python3 "$BENCH/make_source.py" "$@"; }
measure() { python3 "$BENCH/measure.py" --runs "$RUNS" "$@"; }
note() { echo "... $*" >&2; }

# --- inputs ----------------------------------------------------------------------
note "generating sources ($BIG and $SMALL points, and $BIG along outlines), tiles and points"
mkdir big small outline
gen source big/P1M.ASM --points "$BIG"
gen source small/P100K.ASM --points "$SMALL"
gen source outline/O1M.ASM --points "$BIG" --shape outline
gen tiles tiles 2>tiles.txt
mapfile -t TILES < tiles.txt           # DEM1..DEM4, in channel order
gen points big.pts --points "$BIG"
gen points outline.pts --points "$BIG" --shape outline
for t in "${TILES[@]}"; do
  [ ! -e "/mapdata/DEMs/$t" ] || die "/mapdata/DEMs/$t exists: ReadDem would read it, not the benchmark's tiles"
done
printf '2\nP1M.ASM\n' >big/nodem.in
printf '2\nP100K.ASM\n' >small/nodem.in
printf '2\nO1M.ASM\n' >outline/nodem.in
printf '\nP1M.ASM\n%s\n' "$SCRATCH/tiles" >big/readdem.in
printf '\nP100K.ASM\n%s\n' "$SCRATCH/tiles" >small/readdem.in
printf '\nO1M.ASM\n%s\n' "$SCRATCH/tiles" >outline/readdem.in
CLEAN=(--clean TEMP1.TMP 'OUTPUT*.ASM')

# Every point must come out as one LWMPoint3 line of the output.
check_points() {  # DIR N
  local got
  got=$(grep -c '^      LWMPoint3' "$1/OUTPUT.ASM" || true)
  [ "$got" = "$2" ] || die "$1/OUTPUT.ASM has $got point lines, expected $2"
}

# Reading the source three times and writing two files of its size: what the program's
# passes cannot do without (cell scan and first pass read the source, the final pass
# reads the temporary file; the temporary and the output file are written). One process
# with 256 KiB blocks, as the program is: starting a shell and five cats would be a large
# and noisy share of the floor on the small source.
# NoDem, the floor and the line copy of one source run by turns, so that a slow spell of
# the machine falls on all three.
nodem() {  # DIR SOURCE: prints "FLOOR_S NODEM_S NODEM_KB COPY_S"
  local out floor_s nodem_s nodem_kb copy_s
  # NoDem last, so that its output is there to be checked.
  out=$(measure --cwd "$1" --clean f1 f2 c1 c2 TEMP1.TMP 'OUTPUT*.ASM' \
                --stdin /dev/null --stdout /dev/null --stdin /dev/null --stdout /dev/null \
                --stdin "$1/nodem.in" --stdout "$1/nodem.log" \
                -- "$PROGRAMS/io_floor" "$2" f1 f2 --and "$PROGRAMS/line_copy" "$2" c1 c2 --and "$KORVANTE")
  { read -r floor_s _; read -r copy_s _; read -r nodem_s nodem_kb; } <<<"$out"
  echo "$floor_s $nodem_s $nodem_kb $copy_s"
}

# --- (a), (b): NoDem against the floor, and its peak memory --------------------------
note "NoDem, $BIG points"
read -r FLOOR_BIG NODEM_BIG NODEM_BIG_KB COPY_BIG < <(nodem big P1M.ASM)
check_points big "$BIG"
note "NoDem, $SMALL points"
read -r FLOOR_SMALL NODEM_SMALL NODEM_SMALL_KB _ < <(nodem small P100K.ASM)
check_points small "$SMALL"

# --- (c), (d): ReadDem against NoDem and the reference loop -----------------------------
# ReadDem and NoDem of the same source run by turns, so that a slow spell of the machine
# falls on both: the extra time per point is the difference of the two.
readdem() {  # DIR N: sets RD_S and RD_KB, and ND_S for NoDem
  local out
  out=$(measure --cwd "$1" --stdin "$1/nodem.in" --stdout "$1/nodem.log" \
                --stdin "$1/readdem.in" --stdout "$1/readdem.log" "${CLEAN[@]}" -- "$KORVANTE")
  { read -r ND_S _; read -r RD_S RD_KB; } <<<"$out"
  grep -q "asuming BSQ-files are in directory" "$1/readdem.log" || die "ReadDem did not take the benchmark's tile directory"
  grep -q "OUTPUT is to file" "$1/nodem.log" || die "NoDem in $1 did not end with its output"
  check_points "$1" "$2"  # the output of the round's last run, ReadDem
}
# The reference loop's best time; the heights ReadDem wrote to DIR/TEMP1.TMP must be the
# very samples the loop read.
sample_loop() {  # POINTS DIR N: prints "SECONDS"
  local best="" points seconds sum heights
  for _ in $(seq "$RUNS"); do
    read -r points seconds sum < <("$PROGRAMS/sample_loop" "$1" "${TILES[@]/#/tiles/}")
    [ "$points" = "$3" ] || die "sample_loop placed $points points, expected $3"
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
  done
  heights=$(awk -F, '/^      LWMPoint3/ { s += $3 } END { printf "%d", s }' "$2/TEMP1.TMP")
  [ "$heights" = "$sum" ] || die "ReadDem's heights in $2 sum to $heights, the loop's samples to $sum: not the same samples"
  echo "$best"
}
note "ReadDem, $BIG points over ${TILES[*]}"
readdem big "$BIG"
READDEM=$RD_S READDEM_KB=$RD_KB NODEM_C=$ND_S
note "reference loop, $BIG points"
LOOP=$(sample_loop big.pts big "$BIG")
note "ReadDem, $SMALL points"
readdem small "$SMALL"
READDEM_SMALL_KB=$RD_KB
note "NoDem and ReadDem, $BIG points along outlines"
readdem outline "$BIG"
READDEM_OUT=$RD_S READDEM_OUT_KB=$RD_KB NODEM_OUT=$ND_S
note "reference loop, $BIG points along outlines"
LOOP_OUT=$(sample_loop outline.pts outline "$BIG")

# --- report --------------------------------------------------------------------------
awk -v big="$BIG" -v small="$SMALL" \
    -v fb="$FLOOR_BIG" -v nb="$NODEM_BIG" -v fs="$FLOOR_SMALL" -v ns="$NODEM_SMALL" \
    -v kb_b="$NODEM_BIG_KB" -v kb_s="$NODEM_SMALL_KB" -v cb="$COPY_BIG" \
    -v rd="$READDEM" -v nc="$NODEM_C" -v lp="$LOOP" -v no="$NODEM_OUT" -v ro="$READDEM_OUT" -v lo="$LOOP_OUT" \
    -v rd_kb="$READDEM_KB" -v rds_kb="$READDEM_SMALL_KB" -v ro_kb="$READDEM_OUT_KB" \
    -v srcb="$(stat -c %s big/P1M.ASM)" -v srcs="$(stat -c %s small/P100K.ASM)" \
    -v srco="$(stat -c %s outline/O1M.ASM)" -v runs="$RUNS" '
function verdict(ok) { return ok ? "PASS" : "FAIL" }
# ReadDem against NoDem of the same source and against the reference loop.
function readdem(label, rd, nd, loop,    r, extra, bare) {
  r = rd / nd
  extra = (rd - nd) / big * 1e9
  bare = loop / big * 1e9
  printf "%-44s %12.3f %10s\n", label, rd, ""
  printf "%-44s %12.3f %10s\n", "    NoDem same source, s", nd, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio ReadDem / NoDem", r, "<= 1.5", verdict(r <= 1.5)
  printf "%-44s %12.1f %10s\n", "    extra per point, ns", extra, ""
  printf "%-44s %12.1f %10s\n", "    reference loop per point, ns", bare, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio extra / reference loop", extra / bare, "<= 2", verdict(extra / bare <= 2)
}
BEGIN {
  limit_kb = 8192
  tiles_kb = 16384
  printf "korvante benchmark, best of %d runs\n", runs
  printf "sources: %d points (%.1f MB), %d points (%.1f MB), %d points along outlines (%.1f MB)\n\n", \
         big, srcb / 1e6, small, srcs / 1e6, big, srco / 1e6
  printf "%-44s %12s %10s  %s\n", "figure", "value", "target", "result"
  r = nb / fb
  printf "%-44s %12.3f %10s\n", "(a) NoDem " big " pts, s", nb, ""
  printf "%-44s %12.3f %10s\n", "    I/O floor (3 reads + 2 writes), s", fb, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio NoDem / floor", r, "<= 3", verdict(r <= 3)
  printf "%-44s %12.3f %10s\n", "    line copy x2 (reader and writer only), s", cb, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio line copy / floor", cb / fb, "<= 1.5", verdict(cb / fb <= 1.5)
  r = ns / fs
  printf "%-44s %12.3f %10s\n", "(a) NoDem " small " pts, s", ns, ""
  printf "%-44s %12.3f %10s\n", "    I/O floor (3 reads + 2 writes), s", fs, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio NoDem / floor", r, "<= 3", verdict(r <= 3)
  printf "%-44s %12d %10s  %s\n", "(b) NoDem peak RSS " big " pts, KiB", kb_b, "< 8192", verdict(kb_b < limit_kb)
  printf "%-44s %12d %10s  %s\n", "    NoDem peak RSS " small " pts, KiB", kb_s, "< 8192", verdict(kb_s < limit_kb)
  r = kb_b / kb_s
  printf "%-44s %12.2f %10s  %s\n", "    ratio big / small", r, "<= 1.25", verdict(r <= 1.25)
  readdem("(c) ReadDem " big " pts, s", rd, nc, lp)
  readdem("(d) ReadDem " big " pts along outlines, s", ro, no, lo)
  printf "%-44s %12d %10s  %s\n", "(e) ReadDem peak RSS " big " pts, KiB", rd_kb, "< 16384", verdict(rd_kb < tiles_kb)
  printf "%-44s %12d %10s  %s\n", "    ReadDem peak RSS " small " pts, KiB", rds_kb, "< 16384", verdict(rds_kb < tiles_kb)
  printf "%-44s %12d %10s  %s\n", "    ReadDem peak RSS outlines, KiB", ro_kb, "< 16384", verdict(ro_kb < tiles_kb)
  r = rd_kb / rds_kb
  printf "%-44s %12.2f %10s  %s\n", "    ratio big / small", r, "<= 1.25", verdict(r <= 1.25)
}'

# The tile tool's preview.
echo
"$BENCH/preview.sh" "$BUILD"
