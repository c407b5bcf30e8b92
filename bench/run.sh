#!/usr/bin/env bash
# Speed and memory of korvante on large generated inputs: NoDem against an I/O floor,
# peak memory on two source sizes, and ReadDem's extra cost per point against a bare
# positioned two-byte read. Prints a table with PASS/FAIL per target; exits 0 unless
# something broke (a run failed, or its output is not what the inputs must give).
#
#   bench/run.sh BUILD_DIR
#
# Environment: RUNS (best of, default 3), BIG_POINTS (1400000), SMALL_POINTS (140000),
# TMPDIR (where the scratch folder goes), KEEP=1 (leave the scratch folder), CXX.
set -euo pipefail

die() { echo "run.sh: $*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: bench/run.sh BUILD_DIR"
[ -x "$1/korvante" ] || die "no executable korvante in $1"
KORVANTE=$(cd "$1" && pwd)/korvante
BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ -x /usr/bin/time ] || die "GNU time is needed for peak memory: apt-get install time"
command -v python3 >/dev/null || die "python3 is needed"
CXX=${CXX:-c++}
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
note "generating sources ($BIG and $SMALL points), tiles and read offsets"
mkdir big small
gen source big/P1M.ASM --points "$BIG"
gen source small/P100K.ASM --points "$SMALL"
gen tiles tiles 2>tiles.txt
mapfile -t TILES < tiles.txt           # DEM1..DEM4, in channel order
gen positions big.pos --points "$BIG" 2>positions.txt
for t in "${TILES[@]}"; do
  [ ! -e "/mapdata/DEMs/$t" ] || die "/mapdata/DEMs/$t exists: ReadDem would read it, not the benchmark's tiles"
done
"$CXX" -O2 -std=c++17 -o pread_loop "$BENCH/pread_loop.cc"
"$CXX" -O2 -std=c++17 -o io_floor "$BENCH/io_floor.cc"
# The line copy links the program's own library (built with link-time optimisation in a
# release build, so the same compiler family is needed); without it the figure is left out.
LINE_COPY=""
if "$CXX" -O2 -std=c++20 -I"$BENCH/../src" -o line_copy "$BENCH/line_copy.cc" \
     "$(dirname "$KORVANTE")/libkorvante_core.a" 2>line_copy.err; then
  LINE_COPY=yes
else
  note "line copy not built (see $SCRATCH/line_copy.err); its figure is left out"
fi
printf '2\nP1M.ASM\n' >big/nodem.in
printf '2\nP100K.ASM\n' >small/nodem.in
printf '\nP1M.ASM\n%s\n' "$SCRATCH/tiles" >big/readdem.in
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
floor() {  # DIR SOURCE
  measure --cwd "$1" --clean f1 f2 -- "$SCRATCH/io_floor" "$2" f1 f2
}

# --- (a), (b): NoDem against the floor, and its peak memory --------------------------
note "NoDem, $BIG points"
read -r FLOOR_BIG _ < <(floor big P1M.ASM)
read -r NODEM_BIG NODEM_BIG_KB < <(measure --cwd big --stdin big/nodem.in --stdout big/nodem.log "${CLEAN[@]}" -- "$KORVANTE")
check_points big "$BIG"
COPY_BIG=0
if [ -n "$LINE_COPY" ]; then
  read -r COPY_BIG _ < <(measure --cwd big --clean c1 c2 -- "$SCRATCH/line_copy" P1M.ASM c1 c2)
fi
note "NoDem, $SMALL points"
read -r FLOOR_SMALL _ < <(floor small P100K.ASM)
read -r NODEM_SMALL NODEM_SMALL_KB < <(measure --cwd small --stdin small/nodem.in --stdout small/nodem.log "${CLEAN[@]}" -- "$KORVANTE")
check_points small "$SMALL"

# --- (c): ReadDem against NoDem and the bare reads ------------------------------------
note "ReadDem, $BIG points over ${TILES[*]}"
read -r READDEM READDEM_KB < <(measure --cwd big --stdin big/readdem.in --stdout big/readdem.log "${CLEAN[@]}" -- "$KORVANTE")
grep -q "asuming BSQ-files are in directory" big/readdem.log || die "ReadDem did not take the benchmark's tile directory"
check_points big "$BIG"
note "bare pread loop"
PREAD=""
for _ in $(seq "$RUNS"); do
  read -r reads seconds sum < <(./pread_loop big.pos "${TILES[@]/#/tiles/}")
  [ "$reads" = "$BIG" ] || die "pread_loop made $reads reads, expected $BIG"
  if [ -z "$PREAD" ] || awk -v a="$seconds" -v b="$PREAD" 'BEGIN { exit !(a < b) }'; then PREAD=$seconds; fi
done
# The heights ReadDem wrote must be the very samples the loop read.
HEIGHTS=$(awk -F, '/^      LWMPoint3/ { s += $3 } END { printf "%d", s }' big/TEMP1.TMP)
[ "$HEIGHTS" = "$sum" ] || die "ReadDem's heights sum to $HEIGHTS, the bare reads to $sum: not the same samples"

# --- report --------------------------------------------------------------------------
awk -v big="$BIG" -v small="$SMALL" \
    -v fb="$FLOOR_BIG" -v nb="$NODEM_BIG" -v fs="$FLOOR_SMALL" -v ns="$NODEM_SMALL" \
    -v kb_b="$NODEM_BIG_KB" -v kb_s="$NODEM_SMALL_KB" \
    -v cb="$COPY_BIG" -v rd="$READDEM" -v rd_kb="$READDEM_KB" -v pr="$PREAD" \
    -v srcb="$(stat -c %s big/P1M.ASM)" -v srcs="$(stat -c %s small/P100K.ASM)" \
    -v runs="$RUNS" -v hits="$(sed 's/.*: //' positions.txt)" '
function verdict(ok) { return ok ? "PASS" : "FAIL" }
BEGIN {
  limit_kb = 8192
  printf "korvante benchmark, best of %d runs\n", runs
  printf "sources: %d points (%.1f MB), %d points (%.1f MB); reads per tile DEM1..DEM4: %s\n\n", \
         big, srcb / 1e6, small, srcs / 1e6, hits
  printf "%-44s %12s %10s  %s\n", "figure", "value", "target", "result"
  r = nb / fb
  printf "%-44s %12.3f %10s\n", "(a) NoDem " big " pts, s", nb, ""
  printf "%-44s %12.3f %10s\n", "    I/O floor (3 reads + 2 writes), s", fb, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio NoDem / floor", r, "<= 3", verdict(r <= 3)
  if (cb > 0) {
    printf "%-44s %12.3f %10s\n", "    for reference: bare line copy x2, s", cb, ""
    printf "%-44s %12.2f %10s\n", "    ratio line copy / floor", cb / fb, ""
  }
  r = ns / fs
  printf "%-44s %12.3f %10s\n", "(a) NoDem " small " pts, s", ns, ""
  printf "%-44s %12.3f %10s\n", "    I/O floor (3 reads + 2 writes), s", fs, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio NoDem / floor", r, "<= 3", verdict(r <= 3)
  printf "%-44s %12d %10s  %s\n", "(b) NoDem peak RSS " big " pts, KiB", kb_b, "< 8192", verdict(kb_b < limit_kb)
  printf "%-44s %12d %10s  %s\n", "    NoDem peak RSS " small " pts, KiB", kb_s, "< 8192", verdict(kb_s < limit_kb)
  r = kb_b / kb_s
  printf "%-44s %12.2f %10s  %s\n", "    ratio big / small", r, "<= 1.25", verdict(r <= 1.25)
  extra = (rd - nb) / big * 1e9
  bare = pr / big * 1e9
  printf "%-44s %12.3f %10s\n", "(c) ReadDem " big " pts, s", rd, ""
  printf "%-44s %12.3f %10s\n", "    NoDem same source, s", nb, ""
  printf "%-44s %12.1f %10s\n", "    extra per point, ns", extra, ""
  printf "%-44s %12.1f %10s\n", "    bare 2-byte pread, ns", bare, ""
  printf "%-44s %12.2f %10s  %s\n", "    ratio extra / bare read", extra / bare, "<= 1.3", verdict(extra / bare <= 1.3)
  printf "%-44s %12d %10s  %s\n", "    ReadDem peak RSS, 4 tiles open, KiB", rd_kb, "< 8192", verdict(rd_kb < limit_kb)
}'

# The tile tool's preview, when the build made the tool.
if [ -x "$(dirname "$KORVANTE")/tools/korvante-tiles" ]; then
  echo
  "$BENCH/preview.sh" "$(dirname "$KORVANTE")"
fi
