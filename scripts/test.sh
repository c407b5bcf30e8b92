#!/usr/bin/env bash
# Builds the program and runs every test: the g++ build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, a clang build with the fuzzers, a
# ThreadSanitizer build, and
# the Windows build (MinGW-w64) under Wine, with the packages made from the install rules.
# Every build here treats warnings as errors (KORVANTE_WERROR).
#
# The Windows step always runs: when something it needs is missing, the script stops at
# once with one line naming it. KORVANTE_SKIP_WINDOWS=1 skips the step, and the output
# says so to the end. JOBS sets the number of parallel jobs (default: nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
export JOBS=$jobs

skip_windows=0
case "${KORVANTE_SKIP_WINDOWS:-0}" in
  0) ;;
  1) skip_windows=1 ;;
  *) echo "test.sh: KORVANTE_SKIP_WINDOWS is '${KORVANTE_SKIP_WINDOWS}'; set it to 1 to skip the Windows step, or leave it unset" >&2
     exit 2 ;;
esac

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

# ctest names a skipped test only; each one's own reason follows the run.
run_ctest() {
  local build=$1
  shift
  local status=0
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit junit.xml "$@" || status=$?
  python3 tests/skip_reasons.py "$build/junit.xml"
  return "$status"
}

# What the Windows step needs, looked at before anything is built.
if [ "$skip_windows" -eq 0 ]; then
  missing=()
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || command -v x86_64-w64-mingw32-g++ >/dev/null ||
    missing+=("the MinGW-w64 C++ compiler (g++-mingw-w64-x86-64-posix)")
  command -v x86_64-w64-mingw32-objdump >/dev/null || missing+=("MinGW-w64 binutils (binutils-mingw-w64-x86-64)")
  [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing+=("zlib for MinGW-w64 (libz-mingw-w64-dev)")
  command -v wine >/dev/null || command -v wine64 >/dev/null || missing+=("Wine (wine, wine64)")
  command -v tmux >/dev/null || missing+=("tmux")
  if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    echo "test.sh: the Windows step cannot run: missing ${list%, }; scripts/install-deps.sh installs them, KORVANTE_SKIP_WINDOWS=1 skips the step" >&2
    exit 1
  fi
fi

step "g++ build and tests"
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DKORVANTE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
run_ctest build

# The sanitizer build also takes the plain loops in place of the vector scans, so that
# both give the same results under every test; the clang build below keeps the vectors.
step "AddressSanitizer and UndefinedBehaviorSanitizer build and tests, plain text scans"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
  -DKORVANTE_SANITIZE=ON -DKORVANTE_WERROR=ON -DKORVANTE_PORTABLE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 run_ctest build-sanitize -E '^(faults|terminal|package)\.'

step "clang build, tests and fuzzers"
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTE_FUZZ=ON -DKORVANTE_WERROR=ON >/dev/null
cmake --build build-clang -j "$jobs"
run_ctest build-clang -E '^(faults|terminal|package)\.'

# Line output is written and line input read ahead on a second thread: every test once
# more under ThreadSanitizer, which fails a test on any race between the two.
step "ThreadSanitizer build and tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTE_TSAN=ON -DKORVANTE_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 exitcode=66" run_ctest build-tsan -E '^package\.'

if [ "$skip_windows" -eq 1 ]; then
  step "Windows build under Wine: SKIPPED (KORVANTE_SKIP_WINDOWS=1)"
  step "all tests passed, but the Windows step was SKIPPED (KORVANTE_SKIP_WINDOWS=1)"
else
  step "Windows build under Wine"
  tests/e2e/run_windows.sh
  step "all tests passed"
fi
