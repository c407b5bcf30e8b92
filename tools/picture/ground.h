// The ground under a picture, read sparsely from its tiles: only the samples the pixels
// show, only the rows they lie on, each row by a positioned read; no tile is held whole.
#pragma once

#include <vector>

#include "picture/relief.h"
#include "tile/tile.h"

namespace korvante::tiles {

// The sample each pixel column and each pixel row shows, in samples east and south of
// the north-west corner that the tiles were placed from (PlacedTile's x0, y0). Neither
// list may decrease; a value repeats where a pixel is enlarged.
struct GroundSamples {
  std::vector<int> columns;
  std::vector<int> rows;
};

// One height a pixel, kNoHeight where no tile is; on an edge that two tiles share the
// later tile's. Failed() for a tile that is not of a tile's size or cannot be read.
HeightGrid ReadGround(const std::vector<PlacedTile>& tiles, const GroundSamples& samples);

}  // namespace korvante::tiles
