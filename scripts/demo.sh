#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled sample source over real
# terrain: the tile is made from a public SRTM file, the answers are piped in (one wrong
# tile directory first, then the right one), and the head of the output is shown.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target korvante korvante-tiles

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/tiles"
build/tools/korvante-tiles convert -o "$demo/tiles" examples/N44W072.hgt.gz
cp examples/WHITEMTN.ASM "$demo/"

echo
echo "--- korvante, answers: Enter (read heights), WHITEMTN.ASM, C:\\maps\\wrong, tiles"
status=0
(cd "$demo" && printf '\nWHITEMTN.ASM\nC:\\maps\\wrong\ntiles\n' | ../korvante) || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- exit code $status: the conversion did not end normally"
  exit "$status"
fi
echo "--- exit code $status; the first lines of $demo/OUTPUT.ASM:"
head -n 28 "$demo/OUTPUT.ASM"
