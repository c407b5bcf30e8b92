// The program's final-pass reading of an LWM3 file, and its opening and sampling of the
// tiles, called on files the user names; every run of them has its console kept aside.
#include "program_export.h"

#include <filesystem>
#include <random>

#include "dem/dem.h"
#include "output/output.h"
#include "program_console.h"
#include "tool.h"

namespace korvante::tiles {

namespace {

// The tool's own places in the program's error report, apart from the program's.
constexpr korvante::Place kOpenLwm3{0x7100, 0x0010};
constexpr korvante::Place kCreateLwm3Comments{0x7100, 0x0020};
constexpr korvante::Place kLwm3AtEnd{0x7100, 0x0030};
constexpr korvante::Place kLwm3Close{0x7100, 0x0040};
constexpr korvante::Place kOpenTile{0x7100, 0x0050};
constexpr korvante::Place kTilesClose{0x7100, 0x0060};

// The reader copies whole-line comments to the write channel: a scratch file, removed.
struct CommentFile {
  std::filesystem::path path;
  // Only picks a name; ReadLwm3Points creates the file when it opens the write channel on it. The
  // random number makes it unlikely that two runs of the tool at the same time share a name.
  CommentFile() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("korvante-tiles-lwm3-" + std::to_string(random()) + ".tmp");
  }
  // The error code overload keeps remove from throwing out of a destructor, and a file that never
  // came to be is no error here.
  ~CommentFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// Fills xy, places and heights in step: index i in each of the three is the same point of the
// buffer.
SourcePolygon PlacePolygon(const korvante::PointBuffer& buffer, const korvante::DrawArea& area,
                           const korvante::CellOrigin& cell) {
  SourcePolygon polygon;
  polygon.area = area;
  const bool east = korvante::NeedEast(cell);
  const bool south = korvante::NeedSouth(cell);
  for (const korvante::PointEntry& entry : buffer) {
    const korvante::PointXY xy{entry.x, entry.y};
    polygon.xy.push_back(xy);
    polygon.places.push_back(korvante::LocateSample(xy, area, cell, east, south));
    polygon.heights.push_back(entry.height);
  }
  return polygon;
}

}  // namespace

// "data" becomes "data/", while "data/" and "data\" stay as they are. An empty directory stays
// empty, so the tile names remain relative to the current directory.
std::string TileDirectoryPrefix(std::string_view dir) {
  std::string prefix(dir);
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  return prefix;
}

SourcePoints ReadLwm3Points(const std::string& file) {
  SourcePoints points;
  points.cell = ScanSourceCell(file);
  points.tiles = NeededTiles(points.cell);
  // Declared before the console and so destroyed after it: standard output is put back first, then
  // the scratch file goes.
  CommentFile comments;
  ProgramConsole console;
  try {
    korvante::OpenForInput(korvante::kChannelRead, file, kOpenLwm3);
    korvante::CreateForOutput(korvante::kChannelWrite, comments.path.string(), false, kCreateLwm3Comments);
    korvante::SourceLine line;
    // Kept outside the loop because one drawing-area statement holds for all polygons after it,
    // until the next such statement replaces it.
    korvante::DrawArea area;
    korvante::PolygonHeader header;
    korvante::PointBuffer buffer;
    while (!korvante::AtEndOfFile(korvante::kChannelRead, kLwm3AtEnd)) {
      if (korvante::ReadSourceLine(line, korvante::kChannelRead, korvante::kChannelWrite) ==
          korvante::LineKind::WholeLineComment) {
        continue;
      }
      if (korvante::FindKeyword(line.text, "lwmpoly3") != 0) {
        korvante::ParsePolygon3Header(line.text, header);
        // The buffer serves every polygon in turn; emptying it keeps the previous polygon's points
        // out of this one.
        buffer.clear();
        korvante::ReadPolygon3Points(korvante::kChannelRead, header, buffer);
        points.polygons.push_back(PlacePolygon(buffer, area, points.cell));
        points.polygons.back().statement = line.text;
      } else if (korvante::ClassifyStatement(line.text) == korvante::StatementKind::DrawPolygons) {
        // The final pass copies the drawing-area statements; the points lie in them.
        korvante::ParseDrawPolygons(line.text, area);
      }
      line.text.clear();
      line.pendingComment.clear();
    }
    // Closes the write channel before the scratch file is removed on return; Windows may refuse to
    // delete a file that is still open.
    korvante::CloseAllChannels(kLwm3Close);
  } catch (const korvante::RunEnd& end) {
    FailedInProgram(file, end, console);
  }
  return points;
}

std::vector<std::vector<float>> ReadSampleHeights(const SourcePoints& points, const std::string& dir) {
  const std::string prefix = TileDirectoryPrefix(dir);
  // Tried before the console is set aside, so that a missing tile is reported by its DEM number
  // and directory instead of through the program's error report.
  for (const NeededTile& tile : points.tiles) {
    if (!korvante::CanOpenForReading(prefix + tile.name)) {
      Failed("DEM" + std::to_string(tile.number) + " " + tile.name + " is not in " + dir +
             " (korvante-tiles needs names the tiles a source asks for)");
    }
  }
  std::vector<std::vector<float>> heights;
  // The tile being opened, declared outside the try so that the handler can name it. It is emptied
  // once all are open, and a later failure is then reported for "the tiles".
  std::string name;
  ProgramConsole console;
  try {
    for (const NeededTile& tile : points.tiles) {
      name = prefix + tile.name;
      // The channel follows the tile's number, not its place in the list: a cell that needs only
      // DEM1 and DEM3 uses entries 0 and 2.
      korvante::OpenForPositions(korvante::kTileChannels[tile.number - 1], name, kOpenTile);
    }
    name.clear();
    const bool east = korvante::NeedEast(points.cell);
    const bool south = korvante::NeedSouth(points.cell);
    for (const SourcePolygon& polygon : points.polygons) {
      // Added even for a polygon without points, so that heights[i] belongs to points.polygons[i].
      std::vector<float>& polygon_heights = heights.emplace_back();
      for (const korvante::PointXY& xy : polygon.xy) {
        polygon_heights.push_back(korvante::SampleHeight(xy, polygon.area, points.cell, east, south));
      }
    }
    korvante::CloseAllChannels(kTilesClose);
  } catch (const korvante::RunEnd& end) {
    FailedInProgram(name.empty() ? std::string("the tiles") : name, end, console);
  }
  return heights;
}

}  // namespace korvante::tiles
