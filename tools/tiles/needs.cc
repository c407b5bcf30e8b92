// needs: the cell of a source and the tiles korvante will ask for, found by the
// program's own cell scan and tile naming; with a directory, whether each tile is there.
#include "tiles/tiles.h"

#include <charconv>
#include <string>
#include <vector>

#include "common/tool.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kNeedsHelp =
    "usage: korvante-tiles needs SOURCE.ASM [DIR]\n"
    "\n"
    "Reads the cell statement (lwmcellid) of SOURCE.ASM with korvante's own cell\n"
    "scan and shows the cell (XCell1, YCell1), its north-west corner (XGeo1, YGeo1)\n"
    "and the one to four tiles korvante needs for it (DEM1 holds the corner, DEM2 is\n"
    "its east, DEM3 its south and DEM4 its south-east neighbour). With DIR, each tile\n"
    "is looked for there as korvante looks for it, whatever the case of its name.\n"
    "\n"
    "options:\n"
    "  -h, --help  show this text\n"
    "\n"
    "Names are taken as korvante takes them (C:\\TILES\\ is /TILES/ on Linux).\n"
    "Exit code 1 when a tile is missing in DIR, is not a tile's size (korvante\n"
    "refuses it) or has its bytes swapped (an .hgt renamed: make it with convert),\n"
    "or when korvante would stop on the source's cell statement.";

namespace {

// The exact value of a single: the shortest decimal that reads back as the same double,
// which for these sums of powers of two is every digit ("44.6484375", not "44.64844").
std::string Number(float value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value));
  return std::string(digits, result.ptr);
}

// "DEM1    N44W072B.DEM", the finding in DIR (when looked for), and a note on odd cases.
std::string TileLine(const NeededTile& tile, const korvante::CellOrigin& cell, const std::string& found) {
  std::string line = "DEM" + std::to_string(tile.number) + "    " + tile.name + found;
  if (tile.name.size() < korvante::kTileNameLength) {
    line += " (short: the cell lies outside the degrees that tile names cover)";
  } else if (tile.number == 1 && cell.Yoffs == 1) {
    // The cell's north edge is this tile's south edge: every point reads a southern tile.
    line += " (tested and opened, but no height is read from it)";
  }
  return line;
}

}  // namespace

int RunNeeds(Args args, Console& console) {
  std::vector<std::string> operands;
  ArgReader reader(args);
  while (reader.Next()) {
    if (reader.IsOption()) reader.Unknown();
    operands.emplace_back(reader.Current());
  }
  if (operands.empty()) UsageError("no source file given");
  if (operands.size() > 2) UsageError("give one source file and at most one directory");
  const std::string& source = operands[0];

  const korvante::CellOrigin cell = ScanSourceCell(source);
  console.Out("source  " + source);
  if (NoCellFound(cell)) {
    console.Out("cell    none: no usable lwmcellid statement, so korvante takes the corner 0, 0");
  } else {
    console.Out("cell    XCell1 " + Number(cell.XCell1) + ", YCell1 " + Number(cell.YCell1));
  }
  console.Out("corner  XGeo1 " + Number(cell.XGeo1) + ", YGeo1 " + Number(cell.YGeo1) +
              " (north-west; Xoffs " + Number(cell.Xoffs) + ", Yoffs " + Number(cell.Yoffs) + " in DEM1)");

  const std::vector<NeededTile> tiles = NeededTiles(cell);
  if (operands.size() == 1) {
    for (const NeededTile& tile : tiles) console.Out(TileLine(tile, cell, ""));
    return kExitOk;
  }
  const std::string prefix = TileDirectoryPrefix(operands[1]);
  std::size_t missing = 0;
  std::size_t wrong = 0;
  for (const NeededTile& tile : tiles) {
    const TileLook look = LookForTile(prefix + tile.name);
    if (!look.found) ++missing;
    if (look.found && !look.usable()) ++wrong;
    console.Out(TileLine(tile, cell, "  " + TileLookText(look)));
  }
  if (missing + wrong > 0) {
    const std::string what =
        wrong == 0 ? " missing" : missing == 0 ? " not usable" : " missing or not usable";
    Failed(std::to_string(missing + wrong) + " of " + std::to_string(tiles.size()) +
           (tiles.size() == 1 ? " tile" : " tiles") + what + " in " + operands[1]);
  }
  return kExitOk;
}

}  // namespace korvante::tiles
