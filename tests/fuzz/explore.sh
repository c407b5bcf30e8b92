#!/bin/sh
# The open-ended search: each target (or those named) from a copy of its corpus, with a
# random seed, for a time; whatever it finds is kept in regressions/TARGET/, where
# run_fuzzers.sh replays it on every CI run from then on. Run it before a change is done.
#   explore.sh BUILD_DIR [SECONDS_PER_TARGET [TARGET...]]
# Targets run one after another; a find does not stop the others. Exit 1 when any found
# something, with the seed to repeat it.
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/fuzz/targets.sh
. "$here/targets.sh"
build=${1:?usage: explore.sh BUILD_DIR [SECONDS_PER_TARGET [TARGET...]]}
seconds=${2:-300}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
targets=${*:-$fuzz_targets}
build=$(fuzz_bin_dir "$build")

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-explore-XXXXXX") || exit 1
found=""

for target in $targets; do
  bin="$build/$target"
  options=$(fuzz_options "$target" "$here")
  if [ ! -x "$bin" ] || [ -z "$options" ]; then
    echo "explore: no fuzz target $bin (configure with CXX=clang++ -DKORVANTE_FUZZ=ON)" >&2
    exit 2
  fi
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  mkdir -p "$work/$target/corpus" "$here/regressions/$target"
  cp "$here/corpus/$target/"* "$work/$target/corpus/" 2>/dev/null
  echo "== $target: seed $seed, $seconds s"
  # shellcheck disable=SC2086
  if "$bin" $options -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$here/regressions/$target/found-" \
      "$work/$target/corpus" >"$work/$target/fuzz.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$target/fuzz.log"
  else
    echo "FOUND $target (seed $seed): see $work/$target/fuzz.log" >&2
    grep -E 'fuzz check failed|ERROR:|SUMMARY:|runtime error' "$work/$target/fuzz.log" | head -n 5 >&2
    for find in "$here/regressions/$target"/found-*; do
      [ -e "$find" ] && echo "  $find" >&2
    done
    found="$found $target"
  fi
done

if [ -n "$found" ]; then
  echo "explore: found something in:$found; minimise each find, fix it, and rename it to say what it is" \
       "(work kept in $work)" >&2
  exit 1
fi
rm -rf "$work"
echo "explore: nothing found"
