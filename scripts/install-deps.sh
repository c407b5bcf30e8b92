#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need and that
# are missing; does nothing when all are there. Extra package names may be given.
set -euo pipefail

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
updated=0

install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" -eq 0 ]; then
    "${sudo[@]}" apt-get update -qq
    updated=1
  fi
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing cmake ninja-build g++ clang libgtest-dev python3 gzip tmux util-linux "$@"

# GDAL's command-line tools read what the tile tool writes for GIS tools, as an
# independent check in the tests; the tools themselves link no GDAL.
install_missing gdal-bin

# The fuzzers need the runtime of the clang that is installed, whatever its version.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
install_missing "libclang-rt-${clang_major}-dev"
