// needs: the cells of sources and the tiles korvante will ask for, found by the
// program's own cell scan and tile naming; with a directory, whether each tile is there.
#include "tiles/tiles.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/tool.h"
#include "io/io.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kNeedsHelp =
    "usage: korvante-tiles needs SOURCE.ASM [DIR]\n"
    "       korvante-tiles needs SOURCE... [--tiles DIR] [--missing]\n"
    "\n"
    "Reads the cell statement (lwmcellid) of SOURCE.ASM with korvante's own cell\n"
    "scan and shows the cell (XCell1, YCell1), its north-west corner (XGeo1, YGeo1)\n"
    "and the one to four tiles korvante needs for it (DEM1 holds the corner, DEM2 is\n"
    "its east, DEM3 its south and DEM4 its south-east neighbour). With DIR, each tile\n"
    "is looked for there as korvante looks for it, whatever the case of its name.\n"
    "\n"
    "With several sources, a line for each source's cell, then every tile their\n"
    "cells need, each once, north to south and west to east. A source that cannot\n"
    "be read or has no cell statement is named on stderr; the others are listed.\n"
    "\n"
    "options:\n"
    "  --tiles DIR  look for each tile in DIR\n"
    "  --missing    write only the names of the tiles that are missing in DIR or not\n"
    "               usable, one a line (for a download script)\n"
    "  -h, --help   show this text\n"
    "\n"
    "Of exactly two names without --tiles, the second is DIR unless it is a file:\n"
    "\"needs CELL.ASM tiles\" looks in the folder tiles, \"needs A.ASM B.ASM\" reads\n"
    "two sources.\n"
    "Names are taken as korvante takes them (C:\\TILES\\ is /TILES/ on Linux).\n"
    "Exit code 1 when a tile is missing in DIR, is not a tile's size (korvante\n"
    "refuses it) or has its bytes swapped (an .hgt renamed: make it with convert),\n"
    "or when korvante would stop on the source's cell statement; with several\n"
    "sources (or --missing) also when one has no usable cell statement.";

namespace {

// What the command line asks for.
struct NeedsCall {
  std::vector<std::string> sources;
  std::optional<std::string> dir;  // where to look for the tiles
  bool missing_only = false;       // --missing
};

NeedsCall ReadNeedsCall(Args args) {
  NeedsCall call;
  ArgReader reader(args);
  while (reader.NextOption(call.sources)) {
    if (reader.Current() == "--tiles") {
      if (call.dir) UsageError("--tiles is given twice");
      call.dir = std::string(reader.Value());
      if (call.dir->empty()) UsageError("--tiles needs a directory");
    } else if (reader.Current() == "--missing") {
      call.missing_only = true;
    } else {
      reader.Unknown();
    }
  }
  if (call.sources.empty()) UsageError("no source file given");
  // The form "needs SOURCE DIR": a second name that korvante would not open as a file
  // is the folder, also one that does not exist (its tiles are then all missing).
  if (!call.dir && call.sources.size() == 2 && !korvante::CanOpenForReading(call.sources[1])) {
    call.dir = call.sources[1];
    call.sources.pop_back();
  }
  if (call.missing_only && !call.dir) UsageError("--missing needs the folder of the tiles: give --tiles DIR");
  return call;
}

// The exact value of a single: the shortest decimal that reads back as the same double,
// which for these sums of powers of two is every digit ("44.6484375", not "44.64844").
std::string Number(float value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value));
  return std::string(digits, result.ptr);
}

std::string CellText(const korvante::CellOrigin& cell) {
  return "XCell1 " + Number(cell.XCell1) + ", YCell1 " + Number(cell.YCell1);
}

constexpr std::string_view kShortNote = " (short: the cell lies outside the degrees that tile names cover)";

// "DEM1    N44W072B.DEM", the finding in DIR (when looked for), and a note on odd cases.
std::string TileLine(const NeededTile& tile, const korvante::CellOrigin& cell, const std::string& found) {
  std::string line = "DEM" + std::to_string(tile.number) + "    " + tile.name + found;
  if (tile.name.size() < korvante::kTileNameLength) {
    line += kShortNote;
  } else if (tile.number == 1 && cell.Yoffs == 1) {
    // The cell's north edge is this tile's south edge: every point reads a southern tile.
    line += " (tested and opened, but no height is read from it)";
  }
  return line;
}

// "N of M tiles missing in DIR" (or not usable); empty when every tile is there and usable.
std::string TilesShort(std::size_t missing, std::size_t wrong, std::size_t tiles, const std::string& dir) {
  if (missing + wrong == 0) return "";
  const std::string what = wrong == 0 ? " missing" : missing == 0 ? " not usable" : " missing or not usable";
  return std::to_string(missing + wrong) + " of " + std::to_string(tiles) + (tiles == 1 ? " tile" : " tiles") + what +
         " in " + dir;
}

// One source, as needs has always shown it: its cell, its corner and DEM1 to DEM4.
void OneSource(const NeedsCall& call, Console& console) {
  const std::string& source = call.sources[0];
  const korvante::CellOrigin cell = ScanSourceCell(source);
  console.Out("source  " + source);
  if (NoCellFound(cell)) {
    console.Out("cell    none: no usable lwmcellid statement, so korvante takes the corner 0, 0");
  } else {
    console.Out("cell    " + CellText(cell));
  }
  console.Out("corner  XGeo1 " + Number(cell.XGeo1) + ", YGeo1 " + Number(cell.YGeo1) +
              " (north-west; Xoffs " + Number(cell.Xoffs) + ", Yoffs " + Number(cell.Yoffs) + " in DEM1)");

  const std::vector<NeededTile> tiles = NeededTiles(cell);
  if (!call.dir) {
    for (const NeededTile& tile : tiles) console.Out(TileLine(tile, cell, ""));
    return;
  }
  const std::string prefix = TileDirectoryPrefix(*call.dir);
  std::size_t missing = 0;
  std::size_t wrong = 0;
  for (const NeededTile& tile : tiles) {
    const TileLook look = LookForTile(prefix + tile.name);
    if (!look.found) ++missing;
    if (look.found && !look.usable()) ++wrong;
    console.Out(TileLine(tile, cell, "  " + TileLookText(look)));
  }
  const std::string shortfall = TilesShort(missing, wrong, tiles.size(), *call.dir);
  if (!shortfall.empty()) Failed(shortfall);
}

// Where a tile comes in the list: north to south, then west to east, as DEM1 to DEM4
// of one cell; names too short to say where follow, by name.
auto TileOrder(const std::string& name) {
  TileCorner corner;
  const bool placed = TileCornerOfName(name, corner);
  return std::make_tuple(!placed, -corner.lat, corner.lon, name);
}

// Many sources: a line for each cell, then the distinct tiles of all of them.
void ManySources(const NeedsCall& call, Console& console) {
  std::vector<std::string> names;
  std::size_t left_out = 0;
  for (const std::string& source : call.sources) {
    try {
      const korvante::CellOrigin cell = ScanSourceCell(source);
      if (NoCellFound(cell)) {
        // The corner 0, 0 korvante would take is never the region's: its tile is not asked for.
        Failed(source + ": no usable lwmcellid statement, so its tiles are not known (korvante would take the corner 0, 0)");
      }
      if (!call.missing_only) console.Out("source  " + source + "  " + CellText(cell));
      for (const NeededTile& tile : NeededTiles(cell)) names.push_back(tile.name);
    } catch (const ToolError& error) {
      console.Err(std::string(kToolName) + " needs: " + error.message);
      ++left_out;
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return TileOrder(a) < TileOrder(b); });
  names.erase(std::unique(names.begin(), names.end()), names.end());

  const std::string prefix = call.dir ? TileDirectoryPrefix(*call.dir) : "";
  std::size_t missing = 0;
  std::size_t wrong = 0;
  for (const std::string& name : names) {
    std::string line = "tile    " + name;
    if (call.dir) {
      const TileLook look = LookForTile(prefix + name);
      if (!look.found) ++missing;
      if (look.found && !look.usable()) ++wrong;
      if (call.missing_only) {
        if (!look.usable()) console.Out(name);
        continue;
      }
      line += "  " + TileLookText(look);
    }
    if (name.size() < korvante::kTileNameLength) line += kShortNote;
    console.Out(line);
  }

  std::string shortfall = call.dir ? TilesShort(missing, wrong, names.size(), *call.dir) : "";
  if (left_out > 0) {
    shortfall += (shortfall.empty() ? "" : "; ") + std::to_string(left_out) + " of " +
                 std::to_string(call.sources.size()) + (call.sources.size() == 1 ? " source" : " sources") + " left out";
  }
  if (!shortfall.empty()) Failed(shortfall);
}

}  // namespace

int RunNeeds(Args args, Console& console) {
  const NeedsCall call = ReadNeedsCall(args);
  if (call.sources.size() == 1 && !call.missing_only) {
    OneSource(call, console);
  } else {
    ManySources(call, console);
  }
  return kExitOk;
}

}  // namespace korvante::tiles
