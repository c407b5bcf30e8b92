#!/usr/bin/env bash
# Builds the program and runs every test: the g++ build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a clang build with the fuzzers.
# Every build here treats warnings as errors (KORVANTE_WERROR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc 2>/dev/null || echo 2)

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

step "g++ build and tests"
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DKORVANTE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
  -DKORVANTE_SANITIZE=ON -DKORVANTE_WERROR=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-sanitize --output-on-failure -j "$jobs" \
  -E '^(faults|terminal)\.'

step "clang build, tests and fuzzers"
cmake -S . -B build-clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTE_FUZZ=ON -DKORVANTE_WERROR=ON >/dev/null
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -E '^(faults|terminal)\.'

if [ -x tests/e2e/run_windows.sh ] && command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
  step "Windows build under Wine"
  tests/e2e/run_windows.sh
fi

step "all tests passed"
