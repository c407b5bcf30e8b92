// One tile's layout in the tool's terms: where a tile lies by its name, and its rows of
// samples as they are read.
#include "tile/tile.h"

#include "common/tool.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

TileCorner CornerOfTile(const fs::path& path) {
  TileCorner corner;
  if (!TileCornerOfName(Shown(path.filename()), corner)) {
    Failed(Shown(path) + ": the name does not say where the tile lies; name it like N47E011B.DEM");
  }
  return corner;
}

std::vector<TileCorner> CornersOfTiles(const std::vector<fs::path>& paths) {
  std::vector<TileCorner> corners;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    corners.push_back(CornerOfTile(paths[i]));
    for (std::size_t other = 0; other < i; ++other) {
      if (corners[other] == corners[i]) {
        Failed(Shown(paths[i]) + ": the same tile as " + Shown(paths[other]) + " (" + TileBaseName(corners[i]) + ")");
      }
    }
  }
  return corners;
}

void ReadTileRow(InputFile& input, int* heights) {
  unsigned char bytes[kTileRowBytes];
  input.Read(bytes, kTileRowBytes);
  for (std::size_t col = 0; col < static_cast<std::size_t>(kTileSide); ++col) {
    heights[col] = GetSample(&bytes[2 * col]);
  }
}

}  // namespace korvante::tiles
