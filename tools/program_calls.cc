// The program's cell scan, tile naming, statement parsers and sampling, called on a
// source the user names; every run of them has its console kept aside.
#include "program_calls.h"

#include <filesystem>
#include <random>

#include "platform/platform.h"
#include "program_console.h"
#include "tool.h"

namespace korvante::tiles {

namespace {

// The tool's own places in the program's error report, apart from the program's.
constexpr korvante::Place kOpenForScan{0x7000, 0x0010};
constexpr korvante::Place kOpenForPoints{0x7000, 0x0020};
constexpr korvante::Place kCreateComments{0x7000, 0x0030};
constexpr korvante::Place kPointsAtEnd{0x7000, 0x0040};
constexpr korvante::Place kPointsClose{0x7000, 0x0050};

// The line reader copies whole-line comments to an output channel; the tool has no use
// for them, so they go to a scratch file that is removed again.
struct CommentScratch {
  std::filesystem::path path;
  CommentScratch() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("korvante-tiles-comments-" + std::to_string(random()) + ".tmp");
  }
  ~CommentScratch() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// Reads one polygon's points after its header, as the first pass does: until as many
// point statements as announced, whole-line comments and other lines not counted.
SourcePolygon ReadPolygon(const korvante::PolygonHeader& header, const korvante::DrawArea& area,
                          const korvante::CellOrigin& cell) {
  SourcePolygon polygon;
  polygon.area = area;
  korvante::PointXY xy;
  const bool east = korvante::NeedEast(cell);
  const bool south = korvante::NeedSouth(cell);
  do {
    const std::string_view statement = korvante::ReadPolygonLine(korvante::kChannelRead, korvante::kChannelWrite);
    if (!korvante::ParseIfPointStatement(statement, xy)) continue;
    polygon.places.push_back(korvante::LocateSample(xy, area, cell, east, south));
    polygon.xy.push_back(xy);
  } while (static_cast<double>(polygon.places.size()) < static_cast<double>(header.PointCount));
  return polygon;
}

}  // namespace

bool IsFileTheProgramReads(const std::filesystem::path& path, const std::string& name) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return false;
  const korvante::platform::Opened read = korvante::platform::OpenExisting(name);
  if (read.failure != korvante::Failure::None) return false;
  const korvante::platform::Opened other = korvante::platform::OpenExisting(path.string());
  bool same = false;
  if (other.failure == korvante::Failure::None) {
    same = korvante::platform::IdentityOf(read.handle) == korvante::platform::IdentityOf(other.handle);
    korvante::platform::Close(other.handle);
  }
  korvante::platform::Close(read.handle);
  return same;
}

bool NoCellFound(const korvante::CellOrigin& cell) {
  return cell.XCell1 == 0 && cell.YCell1 == 0 && cell.XGeo1 == 0 && cell.YGeo1 == 0;
}

korvante::CellOrigin ScanSourceCell(const std::string& source) {
  ProgramConsole console;
  korvante::CellOrigin cell;
  try {
    korvante::OpenForInput(korvante::kChannelRead, source, kOpenForScan);
    korvante::ScanCellId(cell, korvante::kChannelRead);
  } catch (const korvante::RunEnd& end) {
    FailedInProgram(source, end, console);
  }
  return cell;
}

std::vector<NeededTile> NeededTiles(const korvante::CellOrigin& cell) {
  korvante::DemTileSet names;
  korvante::BuildTileNames(cell, names);
  const bool east = korvante::NeedEast(cell);
  const bool south = korvante::NeedSouth(cell);
  // The names are built in the program's default directory; the tile part follows it.
  auto tile = [&names](int number, const korvante::Text& name) {
    return NeededTile{number, name.substr(names.DemDir.size())};
  };
  std::vector<NeededTile> tiles = {tile(1, names.DEM1)};
  if (east) tiles.push_back(tile(2, names.DEM2));
  if (south) tiles.push_back(tile(3, names.DEM3));
  if (east && south) tiles.push_back(tile(4, names.DEM4));
  return tiles;
}

SourcePoints ReadSourcePoints(const std::string& source) {
  SourcePoints points;
  points.cell = ScanSourceCell(source);
  points.tiles = NeededTiles(points.cell);
  CommentScratch comments;
  ProgramConsole console;
  try {
    korvante::OpenForInput(korvante::kChannelRead, source, kOpenForPoints);
    korvante::CreateForOutput(korvante::kChannelWrite, comments.path.string(), false, kCreateComments);
    korvante::SourceLine line;
    korvante::DrawArea area;
    korvante::PolygonHeader header;
    while (!korvante::AtEndOfFile(korvante::kChannelRead, kPointsAtEnd)) {
      if (korvante::ReadSourceLine(line, korvante::kChannelRead, korvante::kChannelWrite) ==
          korvante::LineKind::WholeLineComment) {
        continue;
      }
      switch (korvante::ClassifyStatement(line.text)) {
        case korvante::StatementKind::DrawPolygons:
          korvante::ParseDrawPolygons(line.text, area);
          break;
        case korvante::StatementKind::PolygonHeader:
          korvante::ParsePolygonHeader(line.text, header);
          points.polygons.push_back(ReadPolygon(header, area, points.cell));
          points.polygons.back().statement = line.text;
          break;
        case korvante::StatementKind::FileHeader:
        case korvante::StatementKind::Other:
          break;
      }
      line.text.clear();
      line.pendingComment.clear();
    }
    korvante::CloseAllChannels(kPointsClose);
  } catch (const korvante::RunEnd& end) {
    FailedInProgram(source, end, console);
  }
  return points;
}

}  // namespace korvante::tiles
