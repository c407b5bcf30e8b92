#!/usr/bin/env bash
# Cross-builds korvante.exe and korvante-tiles.exe with MinGW-w64 and runs every test of
# that build under Wine: the unit tests, the end-to-end cases (those for a Windows host;
# CR LF on the console read as LF), the tile tool's tests, the terminal cases in a tmux
# pane, and the zip package unpacked and run.
#   tests/e2e/run_windows.sh [extra ctest arguments]     (JOBS: parallel jobs, default nproc)
# Needs what scripts/install-deps.sh installs (g++-mingw-w64-x86-64-posix,
# libz-mingw-w64-dev, wine, wine64, tmux, cmake, ninja-build, python3).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KORVANTE_WINDOWS_BUILD:-$top/build-win}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-objdump wine wineserver wineboot cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_windows.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done
if [ ! -f /usr/x86_64-w64-mingw32/lib/libz.a ]; then
  echo "run_windows.sh: zlib for MinGW-w64 is missing (libz-mingw-w64-dev; scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# A Wine prefix of our own beside the build: nothing of the user's ~/.wine is touched,
# and the server stopped at the end is the one started here.
mkdir -p "$build"
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
# No Mono and no Gecko: the programs need neither, and a fresh prefix would otherwise
# try to fetch them on its first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# One server for all the short runs, and Wine's own background processes started now
# with their output elsewhere: started by a test, they would hold its output pipe open
# and the test would seem to hang until they end.
# The server starts in the prefix's folder, so the folder comes first (wineboot fills it).
mkdir -p "$WINEPREFIX"
wineserver --persistent || true  # already running for this prefix is as good
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
# The first start makes the prefix (tens of seconds on a fresh machine): done here,
# before the build (whose test discovery runs programs under Wine) and the tests, so
# that no time limit pays for it.
if ! wineboot --init </dev/null >"$build/wineboot.log" 2>&1; then
  echo "run_windows.sh: Wine cannot make its prefix in $WINEPREFIX (see $build/wineboot.log)" >&2
  exit 1
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$top" -B "$build" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release -DKORVANTE_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

# Both programs stand alone (zlib is linked into the tool): only Windows' own DLLs.
for program in korvante.exe tools/korvante-tiles.exe; do
  if x86_64-w64-mingw32-objdump -p "$build/$program" | grep 'DLL Name' |
      grep -viE 'KERNEL32|msvcrt|ucrt|api-ms-win' ; then
    echo "run_windows.sh: $program needs a DLL that Windows does not bring" >&2
    exit 1
  fi
done

# ctest names a skipped test only; each one's own reason follows the run.
failed=$build/Testing/Temporary/LastTestsFailed.log
rm -f "$failed"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --output-junit junit.xml "$@" || status=$?
python3 "$top/tests/skip_reasons.py" "$build/junit.xml"
# Under a full load, Wine now and then ends a program it starts before the program runs at
# all (an exit within a hundredth of a second, no output). The tests that failed run
# once more, one at a time, named here; one that fails again fails the step.
if [ "$status" -ne 0 ] && [ -s "$failed" ]; then
  echo "run_windows.sh: the failed tests once more, one at a time:"
  sed 's/^/  /' "$failed"
  status=0
  ctest --test-dir "$build" --output-on-failure --rerun-failed -j 1 || status=$?
fi
exit "$status"
