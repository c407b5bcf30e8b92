// The batch's overview: the map's scale from the region's size, the ground read sparsely
// from the tiles there, the cells filled over it, and the legend strip.
#include "picture/overview.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <tuple>

#include "common/files.h"
#include "common/tool.h"
#include "picture/ground.h"
#include "picture/png.h"

namespace korvante::tiles {

namespace {

constexpr Rgb kNoGround{208, 208, 208};
constexpr int kFillPercent = 55;
constexpr int kEdgeFrom = 8;        // pixels a cell side from which its edge is drawn
constexpr int kMargin = 6;
constexpr int kLine = 20;           // a text line of the legend: glyphs 14 high and a gap
constexpr int kLegendLines = 3;     // the states, the north-west and the south-east corner
constexpr int kStripHeight = kLegendLines * kLine + kMargin;
constexpr int kSwatch = 14;
constexpr OverviewState kStates[] = {OverviewState::Done, OverviewState::Failed, OverviewState::NotRun};

// The region's outline and its scale; pixel x spans longitudes west + x / per_degree
// to west + (x + 1) / per_degree.
struct Frame {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
  double per_degree = 0;
  int width = 0;
  int height = 0;
  int X(double lon) const { return static_cast<int>(std::floor((lon - west) * per_degree + 0.5)); }
  int Y(double lat) const { return static_cast<int>(std::floor((north - lat) * per_degree + 0.5)); }
};

Frame FrameOf(const std::vector<OverviewCell>& cells) {
  if (cells.empty()) Failed("the overview has no cells to draw");
  Frame frame{cells.front().west, cells.front().south, cells.front().east, cells.front().north, 0, 0, 0};
  for (const OverviewCell& cell : cells) {
    const bool finite = std::isfinite(cell.west) && std::isfinite(cell.east) && std::isfinite(cell.south) &&
                        std::isfinite(cell.north);
    if (!finite || cell.east <= cell.west || cell.north <= cell.south || cell.south < -90 || cell.north > 90) {
      Failed("a cell of the overview has no area on the globe");
    }
    frame.west = std::min(frame.west, cell.west);
    frame.south = std::min(frame.south, cell.south);
    frame.east = std::max(frame.east, cell.east);
    frame.north = std::max(frame.north, cell.north);
  }
  const double side = std::max(frame.east - frame.west, frame.north - frame.south);
  frame.per_degree = std::min(static_cast<double>(kOverviewMostPerDegree), kOverviewMostPixels / side);
  frame.width = std::clamp(frame.X(frame.east), 1, kOverviewMostPixels);
  frame.height = std::clamp(frame.Y(frame.south), 1, kOverviewMostPixels);
  return frame;
}

// The tiles of the region found in `folder`, placed from the north-west corner of the
// tile at the region's north-west, and the sample each pixel's middle lies nearest.
struct Ground {
  std::vector<PlacedTile> tiles;
  GroundSamples samples;
};

Ground GroundOf(const Frame& frame, const std::filesystem::path& folder) {
  Ground ground;
  const int west = static_cast<int>(std::floor(frame.west));
  const int north = static_cast<int>(std::ceil(frame.north));
  for (int x = 0; x < frame.width; ++x) {
    const double lon = frame.west + (x + 0.5) / frame.per_degree;
    ground.samples.columns.push_back(static_cast<int>(std::lround((lon - west) * kSamplesPerDegree)));
  }
  for (int y = 0; y < frame.height; ++y) {
    const double lat = frame.north - (y + 0.5) / frame.per_degree;
    ground.samples.rows.push_back(static_cast<int>(std::lround((north - lat) * kSamplesPerDegree)));
  }
  const int south = static_cast<int>(std::floor(frame.south));
  const int east = static_cast<int>(std::ceil(frame.east));
  for (int lat = north - 1; lat >= south; --lat) {
    for (int lon = west; lon < east; ++lon) {
      // A region across the 180th meridian goes on east of it: W180 after E179.
      const TileCorner corner{lat, (lon % 360 + 540) % 360 - 180};
      const std::filesystem::path path = folder / PathOf(TileBaseName(corner) + "B.DEM");
      std::error_code error;
      if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != kTileBytes) {
        continue;
      }
      ground.tiles.push_back({path, corner, (lon - west) * kSamplesPerDegree, (north - 1 - lat) * kSamplesPerDegree});
    }
  }
  return ground;
}

// "48.1640625N": the exact shortest digits of the degrees, locale-free.
std::string DegreesText(double degrees, char positive, char negative) {
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, std::fabs(degrees));
  const std::string number = error == std::errc() ? std::string(digits, end) : std::string("?");
  return number + (degrees < 0 ? negative : positive);
}

std::string CornerText(const char* which, double lat, double lon) {
  return std::string(which) + " " + DegreesText(lat, 'N', 'S') + " " + DegreesText(lon, 'E', 'W');
}

void FillCell(const Frame& frame, const OverviewCell& cell, Picture& picture) {
  const int x0 = std::max(0, frame.X(cell.west)), x1 = std::min(frame.width, frame.X(cell.east));
  const int y0 = std::max(0, frame.Y(cell.north)), y1 = std::min(frame.height, frame.Y(cell.south));
  const Rgb colour = StateColour(cell.state);
  const bool edged = x1 - x0 >= kEdgeFrom && y1 - y0 >= kEdgeFrom;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (edged && (x == x0 || y == y0 || x + 1 == x1 || y + 1 == y1)) {
        Paint(picture, x, y, colour);
      } else {
        Blend(picture, x, y, colour, kFillPercent);
      }
    }
  }
}

// How much a cell's state asks for a look: where sources share a cell, its outline is
// drawn once, in the state of the one that needs it most.
int Concern(OverviewState state) {
  switch (state) {
    case OverviewState::Done: return 0;
    case OverviewState::NotRun: return 1;
    case OverviewState::Failed: return 2;
  }
  return 2;
}

// Each outline once: a batch of many copies of one cell (namesakes, reruns under other
// names) would otherwise blend the same pixels again for every copy.
std::vector<OverviewCell> OneForEachOutline(const std::vector<OverviewCell>& cells) {
  const auto outline = [](const OverviewCell& cell) { return std::tuple(cell.west, cell.south, cell.east, cell.north); };
  std::vector<OverviewCell> sorted = cells;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const OverviewCell& a, const OverviewCell& b) { return outline(a) < outline(b); });
  std::vector<OverviewCell> once;
  for (const OverviewCell& cell : sorted) {
    if (!once.empty() && outline(once.back()) == outline(cell)) {
      if (Concern(cell.state) > Concern(once.back().state)) once.back().state = cell.state;
    } else {
      once.push_back(cell);
    }
  }
  return once;
}

// The legend's widest line, for the picture's least width.
int LegendWidth(const std::string& north_west, const std::string& south_east) {
  int states = kMargin;
  for (OverviewState state : kStates) states += kSwatch + kMargin + TextWidth(std::string(StateWord(state))) + 3 * kMargin;
  return std::max({states, 2 * kMargin + TextWidth(north_west), 2 * kMargin + TextWidth(south_east)});
}

void DrawStrip(int top, const std::string& north_west, const std::string& south_east, Picture& picture) {
  for (int y = top; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) Paint(picture, x, y, kLegendPaper);
  }
  int left = kMargin;
  const int line = top + kMargin;
  for (OverviewState state : kStates) {
    for (int y = line; y < line + kSwatch; ++y) {
      for (int x = left; x < left + kSwatch; ++x) Paint(picture, x, y, StateColour(state));
    }
    left += kSwatch + kMargin;
    const std::string word(StateWord(state));
    DrawText(word, left, line, picture);
    left += TextWidth(word) + 3 * kMargin;
  }
  DrawText(north_west, kMargin, line + kLine, picture);
  DrawText(south_east, kMargin, line + 2 * kLine, picture);
}

}  // namespace

Rgb StateColour(OverviewState state) {
  switch (state) {
    case OverviewState::Done:
      return {30, 170, 60};
    case OverviewState::Failed:
      return {220, 30, 40};
    case OverviewState::NotRun:
      return {245, 180, 0};
  }
  return {0, 0, 0};
}

std::string_view StateWord(OverviewState state) {
  switch (state) {
    case OverviewState::Done:
      return "DONE";
    case OverviewState::Failed:
      return "FAILED";
    case OverviewState::NotRun:
      return "NOT RUN";
  }
  return "";
}

OverviewPicture WriteBatchOverview(const std::filesystem::path& path, const std::vector<OverviewCell>& cells,
                                   const std::optional<std::filesystem::path>& tiles) {
  const Frame frame = FrameOf(cells);
  // Refused before any work when it is a folder; the old picture stays until the new is whole.
  NewFile file(path, true);
  const std::string north_west = CornerText("NW", frame.north, frame.west);
  const std::string south_east = CornerText("SE", frame.south, frame.east);
  Picture picture(std::max(frame.width, LegendWidth(north_west, south_east)), frame.height + kStripHeight);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < picture.width; ++x) Paint(picture, x, y, x < frame.width ? kNoGround : kLegendPaper);
  }
  OverviewPicture shown;
  if (tiles) {
    const Ground ground = GroundOf(frame, *tiles);
    if (!ground.tiles.empty()) {
      const HeightGrid grid = ReadGround(ground.tiles, ground.samples);
      const int apart = std::max(1, static_cast<int>(std::lround(kSamplesPerDegree / frame.per_degree)));
      DrawRelief(grid, SpanOf(grid), picture, apart);
      for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
          if (grid.At(x, y) == kNoHeight) Paint(picture, x, y, kNoGround);
        }
      }
    }
    shown.tiles = static_cast<int>(ground.tiles.size());
  }
  for (const OverviewCell& cell : OneForEachOutline(cells)) FillCell(frame, cell, picture);
  DrawStrip(frame.height, north_west, south_east, picture);

  const std::string png = EncodePng(picture);
  file.Write(reinterpret_cast<const unsigned char*>(png.data()), png.size());
  file.Commit();
  shown.width = picture.width;
  shown.height = picture.height;
  shown.map_width = frame.width;
  shown.map_height = frame.height;
  shown.pixels_per_degree = frame.per_degree;
  return shown;
}

}  // namespace korvante::tiles
