#!/bin/sh
# Runs every fuzz target for a bounded time on a copy of its seed corpus, after its saved
# regressions. Fails on the first crash, sanitizer report, leak or timeout.
#   run_fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]
# BUILD_DIR holds the fuzz_* executables (the build directory, or its tests/fuzz).
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-40}
[ -x "$build/tests/fuzz/fuzz_numbers" ] && build="$build/tests/fuzz"

work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-fuzzing-XXXXXX") || exit 1
failed=""

for target in fuzz_numbers fuzz_line_reader fuzz_statements fuzz_fast_paths fuzz_run fuzz_quick_look; do
  bin="$build/$target"
  if [ ! -x "$bin" ]; then
    echo "run_fuzzers: $bin is missing (configure with CXX=clang++ -DKORVANTE_FUZZ=ON)" >&2
    exit 2
  fi
  case $target in
    fuzz_numbers) options="-max_len=256 -dict=$here/numbers.dict" ;;
    fuzz_line_reader) options="-max_len=4096 -dict=$here/lwm.dict" ;;
    fuzz_statements) options="-max_len=1024 -dict=$here/lwm.dict" ;;
    fuzz_fast_paths) options="-max_len=128 -dict=$here/lwm.dict" ;;
    fuzz_run) options="-max_len=4096 -dict=$here/lwm.dict" ;;
    fuzz_quick_look) options="-max_len=4096 -dict=$here/lwm.dict" ;;
  esac
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$here/corpus/$target/"* "$work/$target/corpus/" 2>/dev/null

  # Each saved reproducer once: a fault found before must stay fixed.
  regressions=$(ls "$here/regressions/$target/"* 2>/dev/null)
  if [ -n "$regressions" ]; then
    # shellcheck disable=SC2086
    if ! "$bin" -timeout=10 $regressions >"$work/$target/regressions.log" 2>&1; then
      echo "FAIL $target: a saved regression fails again; see $work/$target/regressions.log" >&2
      tail -n 30 "$work/$target/regressions.log" >&2
      failed="$failed $target"
      continue
    fi
  fi

  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  if "$bin" $options -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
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
