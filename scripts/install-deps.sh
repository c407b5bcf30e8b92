#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need and that
# are missing; does nothing when all are there. Extra package names may be given.
# With KORVANTE_SKIP_WINDOWS=1 the Windows step's packages (MinGW-w64, Wine, zlib for
# MinGW) are left out, as scripts/test.sh then skips that step.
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
  # No questions (CI runs this as root with no input); the package's own settings kept.
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends -o Dpkg::Options::=--force-confdef \
    -o Dpkg::Options::=--force-confold "${missing[@]}" </dev/null
}

# Build and tests; zlib and libdeflate (its CRC-32 for batch's checksums) for the tile
# tool; gdal-bin for tests that check tiles and
# pictures with an independent tool; dpkg-dev and file for the Debian package's
# dependencies (dpkg-shlibdeps); man-db for man -l of the package's man pages.
install_missing cmake ninja-build g++ clang libgtest-dev python3 gzip tmux util-linux \
  zlib1g-dev libdeflate-dev gdal-bin dpkg-dev file man-db "$@"

# The Windows step: the MinGW-w64 C++ cross compiler (its posix threads flavour has the
# whole C++ library), zlib built for MinGW (linked into the .exe), and Wine to run it.
if [ "${KORVANTE_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "install-deps.sh: KORVANTE_SKIP_WINDOWS=1: the Windows step's packages are not installed"
else
  install_missing g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
fi

# The fuzzers need the runtime of the clang that is installed, whatever its version.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
install_missing "libclang-rt-${clang_major}-dev"
