// Inside dem, and for its tests: the opening of the tiles and the cache that their
// heights are read through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dem/dem.h"

namespace korvante {

// Tests the needed tiles, asking for their directory while DEM1 is missing, and opens
// them on their channels. Ends the run (exit 1) when a neighbour tile is missing, or
// when a needed tile has the wrong size.
void OpenTiles(DemTileSet& tiles, const CellOrigin& cell);
// Opens those of `tiles` that the cell needs, each at its place (DEM1 first), with no
// question.
void OpenTileFiles(const DemTileSet& tiles, const CellOrigin& cell, const std::array<Place, 4>& where);

// The heights of the tiles now open for the cell: the cache over them, and the rows the
// cell covers read into memory where they can be.
HeightSource HeightsOfOpenTiles(const CellOrigin& cell);

// The two bytes at 1-based position `pos` of DEM`tile`, read through the cache; bytes
// past the end of the file read as 0. A failing read of the two bytes themselves ends
// the run with its report at `place`.
void ReadTileBytes(const HeightSource& heights, int tile, std::uint64_t pos, unsigned char (&bytes)[2], Place place);
// Reads `size` bytes of DEM`tile` from 0-based byte `first` into memory at once (bytes
// past its end read as 0), letting go of what the tile had so before; false, with
// nothing loaded, when the memory or the read fails.
bool LoadTileBytes(const HeightSource& heights, int tile, std::uint64_t first, std::size_t size);
// What LoadTileBytes loaded of DEM`tile`; empty when it loaded nothing.
std::span<const unsigned char> LoadedTileBytes(const HeightSource& heights, int tile);

}  // namespace korvante
