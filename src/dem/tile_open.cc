// Opening the tiles the cell needs: the directory question while the first tile is
// missing, the end of the run when a neighbour is missing.
#include "dem/dem.h"

#include <algorithm>
#include <string>

namespace korvante {
namespace {

void ReportMissing(const Text& name) {
  ClearScreen();
  ConsoleLine("");
  ConsoleLine("   File  - " + name + " - not found !!!");
}

// Only the tile part (the last 12 characters) of each name survives a new directory.
void MoveTiles(DemTileSet& tiles) {
  for (Text* name : {&tiles.DEM1, &tiles.DEM2, &tiles.DEM3, &tiles.DEM4})
    *name = tiles.DemDir + RightPart(*name, kTileNameLength, places::kTileAnswerTail);
}

void AskForDirectory(DemTileSet& tiles) {
  ReportMissing(tiles.DEM1);
  ConsoleLine("");
  tiles.DemDir = AskText("Give disk and dirctory of your BSQ-DEM-files ");
  if (tiles.DemDir.empty() || tiles.DemDir.back() != '\\') tiles.DemDir += '\\';
  ConsoleLine("asuming BSQ-files are in directory: \"" + tiles.DemDir + "\"");
  MoveTiles(tiles);
}

}  // namespace

void RefuseWrongSizedTile(const Text& name) {
  std::uint64_t length = 0;
  if (!LengthOfFile(name, length) || length == kTileFileBytes) return;
  ClearScreen();
  ConsoleLine("");
  ConsoleLine("   File  - " + name + " - has " + std::to_string(length) + " bytes, a tile has " +
              std::to_string(kTileFileBytes) + " !!!");
  EndRun(kExitMissingData);
}

bool NeedEast(const CellOrigin& cell) { return static_cast<double>(cell.Xoffs) + 0.46875 > 1.0; }
bool NeedSouth(const CellOrigin& cell) { return static_cast<double>(cell.Yoffs) + 0.3515625 > 1.0; }

void OpenTiles(DemTileSet& tiles, const CellOrigin& cell) {
  const bool east = NeedEast(cell);
  const bool south = NeedSouth(cell);
  // The question comes back as long as the first tile cannot be opened.
  while (!CanOpenForReading(tiles.DEM1)) AskForDirectory(tiles);
  for (const Text* missing : {east ? &tiles.DEM2 : nullptr, south ? &tiles.DEM3 : nullptr,
                              east && south ? &tiles.DEM4 : nullptr}) {
    if (missing != nullptr && !CanOpenForReading(*missing)) {
      ReportMissing(*missing);
      EndRun(kExitMissingData);
    }
  }
  for (const Text* tile : {&tiles.DEM1, east ? &tiles.DEM2 : nullptr, south ? &tiles.DEM3 : nullptr,
                           east && south ? &tiles.DEM4 : nullptr}) {
    if (tile != nullptr) RefuseWrongSizedTile(*tile);
  }
  OpenForPositions(kTileChannels[0], tiles.DEM1, places::kTileOpen1);
  if (east) OpenForPositions(kTileChannels[1], tiles.DEM2, places::kTileOpen2);
  if (south) OpenForPositions(kTileChannels[2], tiles.DEM3, places::kTileOpen3);
  if (east && south) OpenForPositions(kTileChannels[3], tiles.DEM4, places::kTileOpen4);
}

bool HoldTiles(const CellOrigin& cell, bool east_open, bool south_open, HeldTiles& held) {
  // A place grows with X, Y and the drawing area, so the rows that the points of the
  // cell reach lie between those of its north-west and its south-east corner.
  const auto row_of = [](const SamplePlace& at) {
    const std::uint64_t row = (at.ReadPos - 1) / static_cast<std::uint64_t>(kTileRowBytes);
    return row + (at.tile >= 3 ? static_cast<std::uint64_t>(kTileRows) : 0);
  };
  const std::uint64_t top = row_of(LocateSample({0, 0}, {0, 0}, cell, east_open, south_open));
  const std::uint64_t bottom = row_of(LocateSample({256, 256}, {31, 31}, cell, east_open, south_open));
  constexpr auto kRows = static_cast<std::uint64_t>(kTileRows);
  constexpr auto kRowBytes = static_cast<std::uint64_t>(kTileRowBytes);
  // A tile's channel is open exactly when the cell needs it, as OpenTiles opens them.
  const bool open[4] = {true, east_open, south_open, east_open && south_open};
  HeldTiles rows;
  for (std::size_t k = 0; k < 4; ++k) {
    const bool south = k >= 2;
    if (!open[k] || (south ? bottom < kRows : top >= kRows)) continue;  // no point of the cell there
    const std::uint64_t from = south ? std::max(top, kRows) - kRows : top;
    const std::uint64_t to = south ? bottom - kRows : std::min(bottom, kRows - 1);  // the last row
    const std::uint64_t first = from * kRowBytes;
    if (!HoldPositions(kTileChannels[k], first, static_cast<std::size_t>((to - from + 1) * kRowBytes))) return false;
    rows.bytes[k] = HeldPositions(kTileChannels[k]).data();
    rows.first[k] = first;
  }
  held = rows;
  return true;
}

}  // namespace korvante
