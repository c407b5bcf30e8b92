// The check of an LWM2 source, as the modes readdem and nodem read it: its cell, the
// tiles the cell needs, and every polygon's points placed and sampled as the first pass
// places and samples them.
#include "check/checker.h"

#include <filesystem>
#include <system_error>

#include "common/files.h"
#include "output/output.h"
#include "tile/tile.h"

namespace korvante::tiles {

namespace {

// Where the walk over an LWM2 source stands, and what it has found on the way.
struct Lwm2Walk {
  korvante::CellOrigin cell;
  bool read_dem = false;  // the points are placed in the cell
  bool sample = false;    // and sampled from the tiles
  const korvante::HeightSource* heights = nullptr;  // the open tiles, while they are sampled
  korvante::DrawArea area;
  std::uint64_t header_line = 0;  // of the polygon being read; 0 between polygons
  float announced = 0;
  std::uint64_t taken = 0;
  PointLines outside;
  PointLines voids;
  PointLines lwm3;
};

// The cell by korvante's cell scan; the line of its statement, 0 without one.
std::uint64_t ScanCell(CheckRun& run, Lwm2Walk& walk) {
  std::uint64_t line = 0;
  const korvante::RunEnd end = RunCheckCode(run, [&] {
    korvante::OpenForInput(korvante::kChannelRead, run.result.source, kCheckOpen);
    korvante::ScanCellId(walk.cell, korvante::kChannelRead);
    line = korvante::LinesRead(korvante::kChannelRead);
  });
  if (RunEnded(end) && walk.read_dem) {
    Add(run, FindingKind::CellStatementEnds, korvante::LinesRead(korvante::kChannelRead),
        "the cell statement: " + ProgramEnd(end), end.failure);
  }
  if (!NoCellFound(walk.cell)) return line;
  if (walk.read_dem) {
    Add(run, FindingKind::NoCellStatement, 0,
        "no usable cell statement (lwmcellid): korvante takes the corner 0, 0 and reads the tiles of N00E000");
  }
  return 0;
}

// A point outside the cell, as the first pass places it; the cell's size compared as
// the singles the place is held in.
bool OutsideTheCell(const korvante::CellPlace& place) {
  constexpr float kWidth = static_cast<float>(korvante::kCellWidth);
  constexpr float kHeight = static_cast<float>(korvante::kCellHeight);
  return !(place.Xpos >= 0 && place.Xpos <= kWidth && place.Ypos >= 0 && place.Ypos <= kHeight);
}

// The points of one polygon, read by the program's own loop, each placed in the cell
// and sampled as the first pass does.
void CheckPolygon(CheckRun& run, const korvante::PolygonHeader& header, Lwm2Walk& walk) {
  walk.announced = header.PointCount;
  walk.taken = 0;
  CheckCount(run, header.PointCount, walk.header_line);
  ++run.result.polygons;
  std::uint64_t swallowed = 0;  // the line of a polygon header read as a line of this polygon
  korvante::PointXY xy;
  korvante::ReadPolygonPoints(
      korvante::kChannelRead, korvante::kChannelWrite, header.PointCount, [&](korvante::PaddedLine text) {
        const std::uint64_t at = korvante::LinesRead(korvante::kChannelRead);
        if (!korvante::ParseIfPointStatement(text, xy)) {
          if (swallowed == 0 && korvante::FindKeyword(korvante::StatementPart(text), "lwmpoly") != 0) swallowed = at;
          return false;
        }
        ++walk.taken;
        ++run.result.points;
        if (walk.read_dem && OutsideTheCell(korvante::PlaceInCell(xy, walk.area))) walk.outside.Add(at);
        if (walk.sample) {
          const float height = korvante::SampleHeight(*walk.heights, xy, walk.area);
          CheckResult& result = run.result;
          if (height == static_cast<float>(kVoid)) {
            walk.voids.Add(at);
          } else {
            if (!result.min_height || height < *result.min_height) result.min_height = height;
            if (!result.max_height || height > *result.max_height) result.max_height = height;
          }
        }
        return true;
      });
  if (swallowed != 0) {
    Add(run, FindingKind::HeaderSwallowed, walk.header_line,
        "the polygon's points end before its header's count: korvante reads the polygon header of line " +
            std::to_string(swallowed) + " as a line inside this polygon and drops it");
  }
}

// Each tile the cell needs, in the order korvante tests them; true when all are
// there and tiles, so that the points can be sampled.
bool CheckTiles(CheckRun& run, const std::vector<NeededTile>& tiles, std::uint64_t line) {
  const std::string& dir = run.options.tiles;
  const std::string prefix = TileDirectoryPrefix(dir);
  std::vector<TileLook> looks;
  bool none_found = true;
  for (const NeededTile& tile : tiles) {
    looks.push_back(LookForTile(prefix + tile.name));
    none_found = none_found && !looks.back().found;
  }
  // No tile there, for there is no folder: the folder is the cause, told once.
  std::error_code error;
  const std::filesystem::file_status folder = std::filesystem::status(PathOf(dir), error);
  if (none_found && !std::filesystem::is_directory(folder)) {
    const bool exists = std::filesystem::exists(folder);
    Add(run, FindingKind::TileFolderMissing, line,
        "the tile folder " + dir + (exists ? " is a file, not a folder" : " does not exist") +
            ": korvante asks for the tile directory");
    return false;
  }
  bool usable = true;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const NeededTile& tile = tiles[i];
    const std::string what = "DEM" + std::to_string(tile.number) + " " + tile.name;
    const TileLook& look = looks[i];
    if (!look.found) {
      Add(run, FindingKind::TileMissing, line,
          what + " is missing in " + dir +
              (tile.number == 1 ? ": korvante asks for the tile directory" : ": korvante ends its run"));
      usable = false;
    } else if (!look.sized()) {
      Add(run, FindingKind::TileWrongSize, line, what + " in " + dir + " is " + TileLookText(look) + ": korvante refuses it");
      usable = false;
    } else if (look.swapped) {
      Add(run, FindingKind::TileSwapped, line, what + " in " + dir + ": its " + std::string(kSwappedAdvice));
      usable = false;  // its samples say nothing of voids
    } else {
      run.result.tiles_found.push_back(what);
    }
  }
  return usable;
}

// The first pass's loop over the source: drawing areas, polygons, and LWM3 polygons
// that it passes through.
void WalkLwm2Source(CheckRun& run, Lwm2Walk& walk) {
  korvante::OpenForInput(korvante::kChannelRead, run.result.source, kCheckOpen);
  korvante::OpenDiscarding(korvante::kChannelWrite, kCheckDiscard);
  korvante::SourceLine line;
  korvante::PolygonHeader header;
  while (!korvante::AtEndOfFile(korvante::kChannelRead, kCheckAtEnd)) {
    const korvante::LineKind kind = korvante::ReadSourceLine(line, korvante::kChannelRead, korvante::kChannelWrite);
    if (kind == korvante::LineKind::WholeLineComment) continue;
    switch (korvante::ClassifyStatement(line.text)) {
      case korvante::StatementKind::DrawPolygons:
        korvante::ParseDrawPolygons(line.text, walk.area);
        break;
      case korvante::StatementKind::PolygonHeader:
        walk.header_line = korvante::LinesRead(korvante::kChannelRead);
        korvante::ParsePolygonHeader(line.text, header);
        CheckPolygon(run, header, walk);
        walk.header_line = 0;
        break;
      case korvante::StatementKind::FileHeader:
      case korvante::StatementKind::Other:
        if (korvante::FindKeyword(line.text, "lwmpoly3") != 0) walk.lwm3.Add(korvante::LinesRead(korvante::kChannelRead));
        break;
    }
    line.text.clear();
    line.pendingComment.clear();
  }
}

// What the walk found over many points, told once each, after the run's own end.
void TellWalk(CheckRun& run, const Lwm2Walk& walk) {
  if (run.result.polygons == 0) {
    Add(run, FindingKind::NoLwm2Polygon, 0, "no LWM2 polygon (lwmpoly2 or lwmpoly2ex): korvante converts nothing");
  }
  if (walk.lwm3.count > 0) {
    Add(run, FindingKind::Lwm3InLwm2Source, walk.lwm3.lines.front(),
        walk.lwm3.Text("LWM3 polygon already in the LWM2 source", "LWM3 polygons already in the LWM2 source") +
            ": passed through, without heights from the tiles");
  }
  if (walk.outside.count > 0) {
    Add(run, FindingKind::PointsOutside, walk.outside.lines.front(),
        walk.outside.Text("point outside the cell", "points outside the cell") +
            ": their heights are read beyond the cell, held to its tiles");
  }
  if (walk.voids.count > 0) {
    Add(run, FindingKind::PointsOnVoids, walk.voids.lines.front(),
        walk.voids.Text("point on a void (-32768)", "points on voids (-32768)") +
            ": korvante takes a void as a height (fill the voids first: korvante-tiles fill-voids)");
  }
}

}  // namespace

void CheckLwm2Source(CheckRun& run) {
  Lwm2Walk walk;
  walk.read_dem = run.options.mode == CheckMode::ReadDem;
  const std::uint64_t cell_line = ScanCell(run, walk);
  const std::vector<NeededTile> tiles = NeededTiles(walk.cell);
  walk.sample = walk.read_dem && !run.options.tiles.empty() && CheckTiles(run, tiles, cell_line);

  const korvante::RunEnd end = RunCheckCode(run, [&] {
    korvante::HeightSource heights;
    if (walk.sample) heights = OpenTilesIn(walk.cell, tiles, run.options.tiles, kCheckTile);
    walk.heights = &heights;
    WalkLwm2Source(run, walk);
    walk.heights = nullptr;
  });
  walk.heights = nullptr;
  if (RunEnded(end)) {
    if (walk.header_line != 0 && end.failure == korvante::Failure::InputPastEnd) {
      Add(run, FindingKind::ShortPolygon, walk.header_line, ShortPolygon(walk.announced, walk.taken), end.failure);
    } else {
      Add(run, FindingKind::RunEnds, korvante::LinesRead(korvante::kChannelRead), ProgramEnd(end), end.failure);
    }
  }
  run.result.lines = korvante::LinesRead(korvante::kChannelRead);
  run.result.sampled = walk.sample;
  run.result.voids = walk.voids.count;
  TellWalk(run, walk);
}

}  // namespace korvante::tiles
