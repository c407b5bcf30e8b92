// preview: a PNG picture of tiles placed by their names, north up, and, with a source,
// its polygon points at the samples korvante reads for them.
#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/tool.h"
#include "picture/cell_preview.h"
#include "picture/ground.h"
#include "picture/png.h"
#include "picture/relief.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kPreviewHelp =
    "usage: korvante-tiles preview [--force] -o OUT.png TILE... [--source SOURCE.ASM]\n"
    "       korvante-tiles preview --cell [--scale N] [--force] -o OUT.png TILE... --source SOURCE.ASM\n"
    "\n"
    "Draws the tiles as one picture, north up, each placed by its name (N47E011B.DEM\n"
    "lies east of N47E010B.DEM): one pixel a sample, heights in colours from green\n"
    "(lowest) through brown to white (highest), shaded as if lit from the north-west.\n"
    "Voids are black, places without a tile grey. A strip below shows the lowest\n"
    "and highest height and the colour bar between them.\n"
    "\n"
    "With --source, every point of the source's LWM2 polygons is drawn in magenta at\n"
    "the sample korvante reads for it, found by korvante's own parsers and sampling,\n"
    "with the polygon's edges between the points.\n"
    "\n"
    "With --cell, only the source's cell and a small margin around it, N pixels a\n"
    "sample (default 4): the drawing areas' grid in faint lines, the cell's edge,\n"
    "each polygon filled in translucent blue with its edges, and its points marked\n"
    "at the samples korvante reads, coloured by the height read there from dark\n"
    "purple (lowest) through pink and orange to yellow (highest); voids read black.\n"
    "Two legend strips: the ground's heights in the picture and the points'\n"
    "heights, in metres.\n"
    "\n"
    "options:\n"
    "  -o OUT.png            the picture to write\n"
    "  --source SOURCE.ASM   draw this source's polygon points\n"
    "  --cell                draw the source's cell only, enlarged\n"
    "  --scale N             pixels a sample with --cell, 1 to 8\n"
    "  --force               replace an existing OUT.png\n"
    "  -h, --help            show this text\n"
    "\n"
    "Tiles spanning more than 4 x 4 degrees are drawn scaled down, every Nth sample\n"
    "in each direction, so that no side is longer than 4096 pixels; only the rows\n"
    "shown are read. OUT.png is written under a temporary name and renamed when\n"
    "complete; it is never one of the inputs.";

namespace {

constexpr int kMostDegrees = 4;    // drawn one pixel a sample
constexpr int kMostPixels = 4096;  // a side of a larger region

struct PreviewJob {
  std::filesystem::path out;
  std::optional<std::string> source;
  std::vector<std::filesystem::path> tiles;
  bool force = false;
  bool cell = false;
  std::optional<int> scale;
};

PreviewJob ReadJob(Args args) {
  PreviewJob job;
  std::optional<std::string> out;
  bool scale_given = false;
  ArgReader reader(args);
  while (reader.Next()) {
    std::string_view arg = reader.Current();
    if (!reader.IsOption()) {
      job.tiles.push_back(PathOf(arg));
    } else if (arg == "--force") {
      job.force = true;
    } else if (arg == "-o") {
      job.out = PathOf(reader.ValueOnce(out));
    } else if (arg == "--cell") {
      job.cell = true;
    } else if (arg == "--scale") {
      reader.Once(scale_given);
      std::int64_t scale = 0;
      if (!ReadWhole(reader.Value(), 1, 8, scale)) UsageError("--scale takes a whole number from 1 to 8");
      job.scale = static_cast<int>(scale);
    } else if (arg == "--source") {
      reader.ValueOnce(job.source);
    } else {
      reader.Unknown();
    }
  }
  if (!out) UsageError("no output picture given (-o OUT.png)");
  if (job.out.empty()) UsageError("the output file name is empty");
  if (job.tiles.empty()) UsageError("no tile given");
  if (job.cell && !job.source) UsageError("--cell needs --source SOURCE.ASM");
  if (job.scale && !job.cell) UsageError("--scale is for --cell");
  return job;
}

// Columns run east from the tile after the widest gap between the tiles' longitudes, so
// that E179 and W180 lie side by side across the 180th meridian.
int WestOfAll(const std::vector<TileCorner>& corners, int& degrees) {
  std::vector<int> lons;
  for (const TileCorner& corner : corners) lons.push_back(corner.lon);
  std::sort(lons.begin(), lons.end());
  lons.erase(std::unique(lons.begin(), lons.end()), lons.end());
  int west = lons.front();
  int widest = lons.front() + 360 - lons.back();
  for (std::size_t i = 0; i + 1 < lons.size(); ++i) {
    if (lons[i + 1] - lons[i] > widest) {
      widest = lons[i + 1] - lons[i];
      west = lons[i + 1];
    }
  }
  degrees = 360 - widest + 1;
  return west;
}

// The tiles placed by their names from the north-west corner of all, and the picture's
// samples: every one for up to 4 x 4 degrees, otherwise every `step`-th, so that no side
// passes kMostPixels. Failed() for a name that does not say where the tile lies or a tile
// given twice.
struct Region {
  std::vector<PlacedTile> tiles;
  GroundSamples samples;
  int step = 1;
};

Region PlaceAllTiles(const std::vector<std::filesystem::path>& paths) {
  const std::vector<TileCorner> corners = CornersOfTiles(paths);
  int lon_degrees = 0;
  const int west = WestOfAll(corners, lon_degrees);
  int north = corners.front().lat + 1;
  int south = corners.front().lat;
  for (const TileCorner& corner : corners) {
    north = std::max(north, corner.lat + 1);
    south = std::min(south, corner.lat);
  }
  Region region;
  const int width = lon_degrees * kSamplesPerDegree + 1;
  const int height = (north - south) * kSamplesPerDegree + 1;
  if (lon_degrees > kMostDegrees || north - south > kMostDegrees) {
    region.step = (std::max(width, height) - 1) / kMostPixels + 1;
  }
  for (int x = 0; x < width; x += region.step) region.samples.columns.push_back(x);
  for (int y = 0; y < height; y += region.step) region.samples.rows.push_back(y);
  // Every tile lies east of the west column within the span, so the short way round is east.
  region.tiles = PlaceTiles(paths, corners, TileCorner{north - 1, west});
  return region;
}

// Draws the source's points where korvante samples them; returns the report lines.
std::vector<std::string> DrawSource(const std::string& source, const Region& region, int map_height,
                                    Picture& picture) {
  const SourcePoints points = ReadSourcePoints(source);
  std::size_t drawn = 0;
  std::map<int, std::size_t> not_drawn;  // by DEM number
  for (const SourcePolygon& polygon : points.polygons) {
    std::vector<std::pair<int, int>> pixels;
    for (const korvante::SamplePlace& place : polygon.places) {
      const NeededTile& needed = TileNumbered(points.tiles, place.tile);
      TileCorner corner;
      const PlacedTile* shown = nullptr;
      if (TileCornerOfName(needed.name, corner)) {
        for (const PlacedTile& tile : region.tiles) {
          if (tile.corner == corner) shown = &tile;
        }
      }
      if (shown == nullptr) {
        ++not_drawn[place.tile];
        continue;
      }
      // The sample read is the point's pixel, or lies in it in a picture scaled down.
      const TileSample sample = SampleOf(place);
      pixels.emplace_back((shown->x0 + sample.column) / region.step, (shown->y0 + sample.row) / region.step);
    }
    for (std::size_t i = 0; pixels.size() > 1 && i < pixels.size(); ++i) {
      const auto& [x0, y0] = pixels[i];
      const auto& [x1, y1] = pixels[(i + 1) % pixels.size()];
      DrawEdge(x0, y0, x1, y1, map_height, picture);
    }
    for (const auto& [x, y] : pixels) DrawMark(x, y, map_height, picture);
    drawn += pixels.size();
  }
  return PointLines(source, points, drawn, not_drawn);
}

// The lines that warn of tiles whose bytes look swapped: every row read, as info reads
// it, since a preview reads only the samples it draws.
std::vector<std::string> SwappedTileLines(const std::vector<std::filesystem::path>& tiles) {
  std::vector<std::string> lines;
  std::array<int, kTileSide> heights{};
  for (const std::filesystem::path& tile : tiles) {
    InputFile input(tile);
    if (input.Size() != kTileBytes) continue;
    ByteOrderTest test;
    for (int row = 0; row < kTileSide; ++row) {
      ReadTileRow(input, heights.data());
      test.AddRow(heights.data(), kTileSide);
    }
    if (test.LooksSwapped()) lines.push_back(Shown(tile) + ": " + std::string(kSwappedAdvice));
  }
  return lines;
}

}  // namespace

int RunPreview(Args args, Console& console) {
  const PreviewJob job = ReadJob(args);
  for (const std::filesystem::path& tile : job.tiles) RefuseSameFile(job.out, tile);
  // The source is opened by the program's own name rules: "S.ASM" may be s.asm.
  if (job.source && IsFileTheProgramReads(job.out, *job.source)) {
    Failed(Shown(job.out) + ": is the source " + *job.source + " itself; give another output name");
  }
  // Refused before any work when it exists; written only when the picture is whole.
  NewFile file(job.out, job.force);
  if (job.cell) {
    const CellPicture cell = DrawCellPreview(*job.source, job.tiles, job.scale.value_or(4));
    const std::string png = EncodePng(cell.picture);
    file.Write(reinterpret_cast<const unsigned char*>(png.data()), png.size());
    file.Commit();
    console.Out(Shown(job.out) + ": " + std::to_string(cell.picture.width) + " x " +
                std::to_string(cell.picture.height) + " pixels, " + cell.summary);
    for (const std::string& line : cell.source_lines) console.Out(line);
    for (const std::string& line : SwappedTileLines(job.tiles)) console.Out(line);
    return kExitOk;
  }

  const Region region = PlaceAllTiles(job.tiles);
  const HeightGrid grid = ReadGround(region.tiles, region.samples);
  const HeightSpan span = SpanOf(grid);

  Picture picture(grid.width, grid.height + kLegendHeight);
  DrawRelief(grid, span, picture, region.step);
  DrawLegend(span, grid.height, picture);
  std::vector<std::string> source_lines;
  if (job.source) source_lines = DrawSource(*job.source, region, grid.height, picture);

  const std::string png = EncodePng(picture);
  file.Write(reinterpret_cast<const unsigned char*>(png.data()), png.size());
  file.Commit();

  const long long voids = std::count(grid.at.begin(), grid.at.end(), kVoid);
  const std::size_t tiles = region.tiles.size();
  console.Out(Shown(job.out) + ": " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
              " pixels, " + (region.step > 1 ? "a pixel every " + std::to_string(region.step) + " samples, " : "") +
              std::to_string(tiles) + (tiles == 1 ? " tile, " : " tiles, ") +
              (span.any ? "heights " + std::to_string(span.lowest) + " .. " + std::to_string(span.highest)
                        : std::string("no heights")) +
              (voids == 1 ? ", 1 void (black)" : voids > 1 ? ", " + std::to_string(voids) + " voids (black)" : ""));
  for (const std::string& line : source_lines) console.Out(line);
  for (const std::string& line : SwappedTileLines(job.tiles)) console.Out(line);
  return kExitOk;
}

}  // namespace korvante::tiles
