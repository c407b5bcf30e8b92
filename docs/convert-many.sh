#!/bin/sh
# Converts many LWM2 sources with korvante, several at a time. Each source gets a
# working folder of its own, because every run writes TEMP1.TMP and OUTPUT.ASM into
# its working folder, and a folder serves one run at a time.
#
# usage: convert-many.sh TILEDIR WORK SOURCE.ASM...
#   TILEDIR  the folder that holds the NxxEyyyB.DEM tiles
#   WORK     where the results go: WORK/NAME/OUTPUT.ASM for each NAME.ASM
# KORVANTE names the program (default: korvante on PATH), JOBS the number of runs at
# a time (default: 4).
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 TILEDIR WORK SOURCE.ASM..." >&2
  exit 2
fi
tiles=$(cd "$1" && pwd)
work=$2
shift 2
korvante=${KORVANTE:-korvante}
mkdir -p "$work"

# A folder per source with a copy of it under a name that passes the 8+3 check. An
# existing folder stops the script, so an earlier result is never touched.
for source in "$@"; do
  name=$(basename "$source")
  mkdir "$work/${name%.*}"
  cp "$source" "$work/${name%.*}/SOURCE.ASM"
done

# The answers: Enter (read the heights from the tiles), the source's name, and the tile
# folder, asked only when the first tile is not in the program's default folder.
for source in "$@"; do
  name=$(basename "$source")
  printf '%s\0' "$work/${name%.*}"
done | xargs -0 -n 1 -P "${JOBS:-4}" sh -c '
  cd "$3" || exit 1
  printf "\nSOURCE.ASM\n\"%s\"\n" "$1" | "$2" > korvante.log 2>&1
  echo $? > exit-code
' run "$tiles" "$korvante"

failed=0
for source in "$@"; do
  name=$(basename "$source")
  folder="$work/${name%.*}"
  code=$(cat "$folder/exit-code" 2>/dev/null || echo none)
  if [ "$code" = 0 ]; then
    echo "done    $folder/OUTPUT.ASM"
  else
    echo "failed  $source (exit code $code): see $folder/korvante.log"
    failed=1
  fi
done
exit "$failed"
