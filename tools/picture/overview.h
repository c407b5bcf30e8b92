// The overview picture of a batch: the region its cells cover, north up, each cell filled
// in the colour of its state over the relief of the tiles there, with a legend and the
// region's corners written below.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "picture/relief.h"
#include "tile/tile.h"

namespace korvante::tiles {

enum class OverviewState { Done, Failed, NotRun };

// A cell's outline in degrees (east and north positive) and what the batch made of it.
struct OverviewCell {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
  OverviewState state = OverviewState::NotRun;
};

// A state's colour (its legend swatch and its cells' edges; the cells are filled with it
// half over the ground) and its word in the legend.
Rgb StateColour(OverviewState state);
std::string_view StateWord(OverviewState state);

// The longest side of the map, and the most pixels a degree (two a sample), which a
// small region gets so that each cell is several pixels.
inline constexpr int kOverviewMostPixels = 4096;
inline constexpr int kOverviewMostPerDegree = 2 * kSamplesPerDegree;

struct OverviewPicture {
  int width = 0;       // of the whole picture, at least the legend's width
  int height = 0;      // the map and the legend below it
  int map_width = 0;   // the map, from the top-left pixel
  int map_height = 0;
  double pixels_per_degree = 0;
  int tiles = 0;       // tiles whose ground is drawn
};

// Writes the PNG `path` through a temporary name and a rename, replacing what was there.
// The ground comes from the tiles in `tiles` named as korvante names them
// (N47E011B.DEM), one sample a pixel at most, only the rows shown; a tile that is not
// there or not of a tile's size leaves its ground blank. Failed() for no cells, a cell
// without area, a tile that cannot be read, or a picture that cannot be written.
OverviewPicture WriteBatchOverview(const std::filesystem::path& path, const std::vector<OverviewCell>& cells,
                                   const std::optional<std::filesystem::path>& tiles);

}  // namespace korvante::tiles
