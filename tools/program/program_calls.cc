// The program's cell scan, tile naming, the first pass's reading of a source, the final
// pass's reading of an LWM3 file and the sampling, called on files the user names;
// where the program would end its run, the tool fails with the program's own report
// line.
#include "program/program.h"

#include <array>
#include <filesystem>
#include <utility>

#include "common/files.h"
#include "common/tool.h"
#include "output/output.h"
#include "platform/platform.h"
#include "tile/tile.h"

namespace korvante::tiles {

namespace {

// The tool's own places in the program's error report, apart from the program's.
constexpr korvante::Place kOpenForScan{0x7000, 0x0010};
constexpr korvante::Place kOpenForPoints{0x7000, 0x0020};
constexpr korvante::Place kDiscardLines{0x7000, 0x0030};
constexpr korvante::Place kPointsClose{0x7000, 0x0050};
constexpr korvante::Place kOpenLwm3{0x7000, 0x0060};
constexpr korvante::Place kDiscardLwm3Lines{0x7000, 0x0070};
constexpr korvante::Place kLwm3AtEnd{0x7000, 0x0080};
constexpr korvante::Place kLwm3Close{0x7000, 0x0090};
constexpr korvante::Place kOpenTile{0x7000, 0x00A0};
constexpr korvante::Place kTilesClose{0x7000, 0x00B0};

// What a failure of the program's code means for the source or tile being read, in the
// words the tool adds behind the report's line.
constexpr std::array<std::string_view, korvante::kFailureMessages.size()> kFailureMeanings = {
    "",
    "a statement that the program cannot cut into pieces",
    "a number too large for the program",
    "the file ends inside a polygon: fewer points than its header announces",
    "no such file",
    "no such directory",
    "not a valid file name",
    "the file is already open",
    "the disk is full",
    "access refused",
    "the path or file cannot be reached, or is a directory",
    "the drive is not ready",
    "a device error while reading",
    "too many open files",
    "out of memory",
};

// Places each point as the first pass places it: in the tile of its sample, the cell's
// east and south tiles open as the program opens them.
struct PointPlacer {
  explicit PointPlacer(const korvante::CellOrigin& of)
      : cell(of), east(korvante::NeedEast(of)), south(korvante::NeedSouth(of)) {}
  void Place(SourcePolygon& polygon, const korvante::PointXY& xy) const {
    polygon.xy.push_back(xy);
    polygon.places.push_back(korvante::LocateSample(xy, polygon.area, cell, east, south));
  }
  korvante::CellOrigin cell;
  bool east;
  bool south;
};

// The points of an LWM3 polygon as the final pass read them, each placed as the first
// pass places a point of the same X and Y in `area`.
SourcePolygon PlaceLwm3Polygon(const korvante::PointBuffer& buffer, const korvante::DrawArea& area,
                               const PointPlacer& placer) {
  SourcePolygon polygon;
  polygon.area = area;
  for (const korvante::PointEntry& entry : buffer) {
    placer.Place(polygon, korvante::PointXY{entry.x, entry.y});
    polygon.heights.push_back(entry.height);
  }
  return polygon;
}

// One polygon's points after its header, each placed where the program reads its height.
SourcePolygon ReadPolygon(const korvante::SourceWalk& walk, const PointPlacer& placer) {
  SourcePolygon polygon;
  polygon.statement = walk.line.text;
  polygon.area = walk.area;
  korvante::PointXY xy;
  korvante::ReadPolygonPoints(korvante::kChannelRead, korvante::kChannelWrite, walk.header.PointCount,
                              [&](korvante::PaddedLine line) {
                                if (!korvante::ParseIfPointStatement(line, xy)) return false;
                                placer.Place(polygon, xy);
                                return true;
                              });
  return polygon;
}

// The places of one reading of a file's points: its opening, the discarded output (the
// passes write what they read; the tool only reads) and the closing.
struct ReadPlaces {
  korvante::Place open;
  korvante::Place discard;
  korvante::Place close;
};

// A file's points: its cell by the program's cell scan and the tiles it needs, then
// `read` on the file open as the program's passes open it, every point placed by one
// placer. Failed() where the program would end its run.
template <class Read>
SourcePoints ReadPointsOf(const std::string& file, const ReadPlaces& places, Read&& read) {
  SourcePoints points;
  points.cell = ScanSourceCell(file);
  points.tiles = NeededTiles(points.cell);
  const PointPlacer placer(points.cell);
  RunProgramCodeOrFail(file, [&] {
    korvante::OpenForInput(korvante::kChannelRead, file, places.open);
    korvante::OpenDiscarding(korvante::kChannelWrite, places.discard);
    read(points, placer);
    korvante::CloseAllChannels(places.close);
  });
  return points;
}

}  // namespace

[[noreturn]] void FailedInProgram(std::string_view what, const korvante::RunEnd& end) {
  if (end.failure == korvante::Failure::None) {
    Failed(std::string(what) + ": the program's code ended the run with exit code " +
           std::to_string(end.exit_code));
  }
  std::string meaning(FailureMeaning(end.failure));
  // The report's kinds are few; where the file is there but does not open, the system's
  // own reason (permission denied, an I/O error) says what to fix.
  if (end.failure == korvante::Failure::AccessDenied || end.failure == korvante::Failure::PathFileAccess ||
      end.failure == korvante::Failure::DeviceError) {
    const std::string reason = ReadRefusal(PathOf(what));
    if (!reason.empty()) meaning += ": " + reason;
  }
  Failed(std::string(what) + ": " + korvante::FailureLine(end.failure, end.place) + " (" + meaning + ")");
}

bool IsFileTheProgramReads(const std::filesystem::path& path, const std::string& name) {
  if (!Exists(path)) return false;
  const korvante::platform::Opened read = korvante::platform::OpenExisting(name);
  if (read.failure != korvante::Failure::None) return false;
  const korvante::platform::Opened other = korvante::platform::OpenExisting(Shown(path));
  bool same = false;
  if (other.failure == korvante::Failure::None) {
    same = korvante::platform::SameFile(korvante::platform::IdentityOf(read.handle),
                                        korvante::platform::IdentityOf(other.handle));
    korvante::platform::Close(other.handle);
  }
  korvante::platform::Close(read.handle);
  return same;
}

bool NoCellFound(const korvante::CellOrigin& cell) {
  return cell.XCell1 == 0 && cell.YCell1 == 0 && cell.XGeo1 == 0 && cell.YGeo1 == 0;
}

korvante::CellOrigin ScanSourceCell(const std::string& source) {
  korvante::CellOrigin cell;
  RunProgramCodeOrFail(source, [&] {
    korvante::OpenForInput(korvante::kChannelRead, source, kOpenForScan);
    korvante::ScanCellId(cell, korvante::kChannelRead);
  });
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

const NeededTile& TileNumbered(const std::vector<NeededTile>& tiles, int number) {
  for (const NeededTile& tile : tiles) {
    if (tile.number == number) return tile;
  }
  Failed("a point is read from DEM" + std::to_string(number) + ", which is not among the tiles of its cell");
}

SourcePoints ReadSourcePoints(const std::string& source) {
  return ReadPointsOf(source, {kOpenForPoints, kDiscardLines, kPointsClose},
                      [](SourcePoints& points, const PointPlacer& placer) {
                        korvante::SourceWalk walk;
                        while (korvante::ReadToPolygon(korvante::kChannelRead, korvante::kChannelWrite, walk)) {
                          points.polygons.push_back(ReadPolygon(walk, placer));
                          walk.line.text.clear();
                          walk.line.pendingComment.clear();
                        }
                      });
}

std::string TileDirectoryPrefix(std::string_view dir) {
  std::string prefix(dir);
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  return prefix;
}

SourcePoints ReadLwm3Points(const std::string& file) {
  return ReadPointsOf(file, {kOpenLwm3, kDiscardLwm3Lines, kLwm3Close}, [](SourcePoints& points, const PointPlacer& placer) {
    korvante::Lwm3Walk walk;
    korvante::DrawArea area;
    korvante::PointBuffer buffer;
    const auto other = [&](std::string_view statement, korvante::PaddedLine) {
      // The final pass copies the drawing-area statements; the points lie in them.
      if (korvante::ClassifyStatement(statement) == korvante::StatementKind::DrawPolygons) {
        korvante::ParseDrawPolygons(statement, area);
      }
    };
    while (korvante::ReadToPolygon3(korvante::kChannelRead, korvante::kChannelWrite, kLwm3AtEnd, walk, other)) {
      buffer.clear();
      korvante::ReadPolygon3Points(korvante::kChannelRead, walk.header, buffer);
      points.polygons.push_back(PlaceLwm3Polygon(buffer, area, placer));
      points.polygons.back().statement = walk.line.text;
      walk.line.text.clear();
      walk.line.pendingComment.clear();
    }
  });
}

korvante::HeightSource OpenTilesIn(const korvante::CellOrigin& cell, const std::vector<NeededTile>& tiles,
                                   const std::string& dir, korvante::Place place) {
  const std::string prefix = TileDirectoryPrefix(dir);
  korvante::DemTileSet names;
  for (const NeededTile& tile : tiles) {
    korvante::Text* const name[] = {&names.DEM1, &names.DEM2, &names.DEM3, &names.DEM4};
    *name[tile.number - 1] = prefix + tile.name;
  }
  return korvante::OpenHeightsOf(cell, names, place);
}

std::string_view FailureMeaning(korvante::Failure failure) {
  return kFailureMeanings[static_cast<std::size_t>(failure)];
}

std::vector<std::vector<float>> ReadSampleHeights(const SourcePoints& points, const std::string& dir) {
  const std::string prefix = TileDirectoryPrefix(dir);
  for (const NeededTile& tile : points.tiles) {
    if (!korvante::CanOpenForReading(prefix + tile.name)) {
      Failed("DEM" + std::to_string(tile.number) + " " + tile.name + " is not in " + dir +
             " (korvante-tiles needs names the tiles a source asks for)");
    }
    const TileLook look = LookForTile(prefix + tile.name);
    const std::string what = "DEM" + std::to_string(tile.number) + " " + tile.name + " in " + dir;
    if (!look.sized()) Failed(what + " is " + TileLookText(look) + " (korvante refuses it)");
    if (look.swapped) Failed(what + ": its " + std::string(kSwappedAdvice));
  }
  std::vector<std::vector<float>> heights;
  RunProgramCodeOrFail(prefix + points.tiles.front().name, [&] {
    const korvante::HeightSource source = OpenTilesIn(points.cell, points.tiles, dir, kOpenTile);
    for (const SourcePolygon& polygon : points.polygons) {
      std::vector<float>& polygon_heights = heights.emplace_back();
      for (const korvante::PointXY& xy : polygon.xy)
        polygon_heights.push_back(korvante::SampleHeight(source, xy, polygon.area));
    }
    korvante::CloseAllChannels(kTilesClose);
  });
  return heights;
}

}  // namespace korvante::tiles
