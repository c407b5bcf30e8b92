// Where samples and tiles lie: the row and column of the sample the program reads for
// a point, and tiles placed side by side by their names, in samples from one corner.
#pragma once

#include <filesystem>
#include <vector>

#include "dem/dem.h"
#include "tile_io.h"
#include "tile_name.h"

namespace korvante::tiles {

inline constexpr int kSamplesPerDegree = kTileSide - 1;  // neighbouring tiles share their edges

// A sample of a tile: its row from the north edge and its column from the west edge.
struct TileSample {
  int row = 0;
  int column = 0;
};

// The sample a place reads in its tile: ReadPos is the first byte of that sample.
inline TileSample SampleOf(const korvante::SamplePlace& place) {
  const auto sample = static_cast<int>((place.ReadPos - 1) / 2);
  return {sample / kTileSide, sample % kTileSide};
}

// Samples east and south from the north-west corner of `origin`'s tile to that of
// `corner`'s; longitudes are taken the short way round, so that W180 lies east of E179.
struct SampleOffset {
  int x = 0;
  int y = 0;
};
SampleOffset OffsetOf(const TileCorner& corner, const TileCorner& origin);

struct PlacedTile {
  std::filesystem::path path;
  TileCorner corner;
  int x0 = 0;  // its sample (0, 0), east and south of the origin's north-west corner
  int y0 = 0;
};

// Each of `paths` with its corner (`corners`, in the same order), placed from the
// north-west corner of `origin`'s tile.
std::vector<PlacedTile> PlaceTiles(const std::vector<std::filesystem::path>& paths,
                                   const std::vector<TileCorner>& corners, const TileCorner& origin);

}  // namespace korvante::tiles
