// Tiles placed side by side by their names.
#include "tile/tile.h"

namespace korvante::tiles {

SampleOffset OffsetOf(const TileCorner& corner, const TileCorner& origin) {
  // Adding 540 keeps the second remainder from going negative; the result is -180..179. From 179
  // to -180: -359 + 540 = 181, less 180 is 1.
  const int east = ((corner.lon - origin.lon) % 360 + 540) % 360 - 180;
  // Rows run southward, so a tile one degree north gets y = -1200.
  return {east * kSamplesPerDegree, (origin.lat - corner.lat) * kSamplesPerDegree};
}

std::vector<PlacedTile> PlaceTiles(const std::vector<std::filesystem::path>& paths,
                                   const std::vector<TileCorner>& corners, const TileCorner& origin) {
  std::vector<PlacedTile> tiles;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // `corners` needs at least as many entries as `paths`.
    const SampleOffset offset = OffsetOf(corners[i], origin);
    tiles.push_back({paths[i], corners[i], offset.x, offset.y});
  }
  return tiles;
}

}  // namespace korvante::tiles
