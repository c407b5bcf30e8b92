#!/usr/bin/env bash
# Cross-builds korvante.exe with MinGW-w64 and runs the unit tests and the end-to-end
# cases against it under Wine (the cases for a Windows host; CR LF on the console read
# as LF).
#   tests/e2e/run_windows.sh [extra ctest arguments]
# Needs: apt-get install -y g++-mingw-w64-x86-64 wine wine64 cmake ninja-build python3
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KORVANTE_WINDOWS_BUILD:-$top/build-win}
jobs=$(nproc 2>/dev/null || echo 2)

for tool in x86_64-w64-mingw32-g++ wine cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_windows.sh: $tool is missing (apt-get install -y g++-mingw-w64-x86-64 wine wine64)" >&2
    exit 2
  fi
done

# A Wine prefix of our own beside the build: nothing of the user's ~/.wine is touched,
# and the server stopped at the end is the one started here.
mkdir -p "$build"
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
# One server for all the short runs, and Wine's own background processes started now
# with their output elsewhere: started by a test, they would hold its output pipe open
# and the test would seem to hang until they end.
wineserver --persistent || true  # already running for this prefix is as good
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
wineboot --init >/dev/null 2>&1 || true

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$top" -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DKORVANTE_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

if x86_64-w64-mingw32-objdump -p "$build/korvante.exe" | grep 'DLL Name' |
    grep -viE 'KERNEL32|msvcrt|ucrt|api-ms-win' ; then
  echo "run_windows.sh: korvante.exe needs a DLL that Windows does not bring" >&2
  exit 1
fi

ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
