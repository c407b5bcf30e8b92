#!/bin/sh
# CI's fuzz step: every target replays its saved regressions and its seed corpus, then
# explores from the corpus with a fixed seed and a fixed number of runs, so that the same
# commit always gets the same verdict. Fails on the first crash, sanitizer report, leak or
# timeout. The open-ended search, with a random seed, is explore.sh.
#   run_fuzzers.sh BUILD_DIR [SEED]
# BUILD_DIR holds the fuzz_* executables (the build directory, or its tests/fuzz).
set -u

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/fuzz/targets.sh
. "$here/targets.sh"
build=${1:?usage: run_fuzzers.sh BUILD_DIR [SEED]}
seed=${2:-20270105}
build=$(fuzz_bin_dir "$build")

# The compare tracing hands the mutations values that hold addresses too: with the
# addresses random, one seed takes other paths from run to run.
fixed_addresses=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_addresses="setarch $(uname -m) -R"
else
  echo "run_fuzzers: setarch -R does not work here: each run takes its own paths from the seed" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-fuzzing-XXXXXX") || exit 1
failed=""

for target in $fuzz_targets; do
  bin="$build/$target"
  if [ ! -x "$bin" ]; then
    echo "run_fuzzers: $bin is missing (configure with CXX=clang++ -DKORVANTE_FUZZ=ON)" >&2
    exit 2
  fi
  options=$(fuzz_options "$target" "$here")
  runs=$(fuzz_runs "$target")
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$here/corpus/$target/"* "$work/$target/corpus/" 2>/dev/null

  # Each saved reproducer and each corpus input once: a fault found before must stay fixed.
  inputs=$(ls "$here/regressions/$target/"* "$here/corpus/$target/"* 2>/dev/null)
  if [ -n "$inputs" ]; then
    # shellcheck disable=SC2086
    if ! "$bin" -timeout=10 $inputs >"$work/$target/replay.log" 2>&1; then
      echo "FAIL $target: a saved regression or corpus input fails; see $work/$target/replay.log" >&2
      grep -E '^Running:|fuzz check failed|ERROR:|SUMMARY:|runtime error' "$work/$target/replay.log" | tail -n 6 >&2
      failed="$failed $target"
      continue
    fi
  fi

  echo "== $target: seed $seed, $runs runs"
  # No reload: the corpus folder is this run's own, and nothing else may change its course.
  # shellcheck disable=SC2086
  if $fixed_addresses "$bin" $options -seed="$seed" -runs="$runs" -reload=0 -timeout=10 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$work/$target/artifacts/" \
      "$work/$target/corpus" >"$work/$target/fuzz.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$target/fuzz.log"
  else
    echo "FAIL $target: see $work/$target/fuzz.log; reproducer in $work/$target/artifacts/" >&2
    grep -E 'fuzz check failed|ERROR:|SUMMARY:|runtime error' "$work/$target/fuzz.log" | head -n 5 >&2
    ls "$work/$target/artifacts/" >&2
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "run_fuzzers: failed:$failed (work kept in $work)" >&2
  exit 1
fi
rm -rf "$work"
echo "run_fuzzers: all targets passed"
