// info: what a tile holds: its size, its height range, its voids, its corners and the
// area its name stands for. Read one row at a time.
#include "tiles/tiles.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tool.h"
#include "tile/tile.h"

namespace korvante::tiles {

// Reports on the tiles named on the command line, one after another. Each tile is checked for
// size, read once row by row into a summary, and reported from that summary, so only one row of
// heights is held at a time. The size check has to come before the reading, because the loop asks
// for a fixed number of rows and does not look for an end of file itself.
const std::string_view kInfoHelp =
    "usage: korvante-tiles info TILE...\n"
    "\n"
    "Shows for each tile: its size (a tile has 2884802 bytes), the area its name\n"
    "covers (N47E011B.DEM: 47..48 N, 11..12 E), its lowest and highest height, the\n"
    "number of void samples (-32768) and the heights of its four corners. Voids do\n"
    "not count toward the lowest height; korvante itself reads them as heights, so\n"
    "fill them first (korvante-tiles fill-voids). A tile whose bytes look swapped\n"
    "(high byte first, as in a public .hgt file) is told so: make it with convert.\n"
    "\n"
    "options:\n"
    "  -h, --help  show this text\n"
    "\n"
    "Each tile that cannot be read, or has the wrong size, is reported; the others\n"
    "are still shown, and the exit code is then 1.";

namespace {

// The two limits start crossed (32767 and -32768), so the first valid height, say 250, becomes
// both lowest and highest. They stay crossed when every sample is a void, so `voids` has to be
// tested before they are used.
struct TileSummary {
  int lowest = 32767;
  int highest = -32768;
  long long voids = 0;
  std::array<int, 4> corners{};  // NW, NE, SW, SE
  ByteOrderTest byte_order;
};

TileSummary Summarise(InputFile& input) {
  TileSummary summary;
  std::array<int, kTileSide> heights{};
  for (int row = 0; row < kTileSide; ++row) {
    ReadTileRow(input, heights.data());
    // The byte order test gets the row with its voids still in it; they are skipped only for the
    // height range.
    summary.byte_order.AddRow(heights.data(), kTileSide);
    for (int height : heights) {
      if (height == kVoid) {
        ++summary.voids;
        continue;
      }
      if (height < summary.lowest) summary.lowest = height;
      if (height > summary.highest) summary.highest = height;
    }
    // Row 0 fills slots 0 and 1 (NW, NE), row 1200 slots 2 and 3 (SW, SE). A void corner is stored
    // as it is and put into words by HeightText.
    if (row == 0 || row == kTileSide - 1) {
      const std::size_t at = row == 0 ? 0 : 2;
      summary.corners[at] = heights.front();
      summary.corners[at + 1] = heights.back();
    }
  }
  return summary;
}

std::string HeightText(int height) { return height == kVoid ? "void" : std::to_string(height); }

// Printing starts only after Summarise has read the whole tile, so a read that fails midway leaves
// no half report.
void ShowOne(const std::filesystem::path& path, Console& console) {
  InputFile input(path);
  RefuseWrongSize(input, path);
  const TileSummary summary = Summarise(input);
  const bool swapped = summary.byte_order.LooksSwapped();

  // `corner` is used only when `named` is true; an unusual name costs the tile its area, not its
  // report.
  TileCorner corner;
  const bool named = TileCornerOfName(Shown(path.filename()), corner);
  console.Out(Shown(path) + ": " + std::to_string(input.Size()) + " bytes, " +
              (named ? "covers " + AreaText(corner) : "area unknown: the name is not like N47E011B.DEM"));
  // 1201 x 1201 = 1442401 samples; as many voids means that no height was found.
  const long long samples = static_cast<long long>(kTileSide) * kTileSide;
  if (summary.voids == samples) {
    console.Out("  heights none: every sample is a void");
  } else {
    console.Out("  heights " + std::to_string(summary.lowest) + " .. " + std::to_string(summary.highest) +
                (summary.voids > 0 ? " (voids left out)" : ""));
  }
  // Swapped bytes make voids of heights, and heights of voids: that tile needs convert.
  console.Out("  voids " + std::to_string(summary.voids) +
              (summary.voids > 0 && !swapped ? " (korvante reads them as -32768: run fill-voids first)" : ""));
  console.Out("  corners NW " + HeightText(summary.corners[0]) + ", NE " + HeightText(summary.corners[1]) +
              ", SW " + HeightText(summary.corners[2]) + ", SE " + HeightText(summary.corners[3]));
  if (swapped) console.Out("  " + std::string(kSwappedAdvice));
}

}  // namespace

int RunInfo(Args args, Console& console) {
  const FileArgs read = ReadFileArgs(args, {});
  if (read.files.empty()) UsageError("no tile given");
  return ForEachInput("info", read.files, console, [&](const std::filesystem::path& tile) { ShowOne(tile, console); });
}

}  // namespace korvante::tiles
