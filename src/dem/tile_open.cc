// Opening the tiles the cell needs: the directory question while the first tile is
// missing, the end of the run when a neighbour is missing.
#include "dem/dem.h"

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
  OpenForPositions(kTileChannels[0], tiles.DEM1, places::kTileOpen1);
  if (east) OpenForPositions(kTileChannels[1], tiles.DEM2, places::kTileOpen2);
  if (south) OpenForPositions(kTileChannels[2], tiles.DEM3, places::kTileOpen3);
  if (east && south) OpenForPositions(kTileChannels[3], tiles.DEM4, places::kTileOpen4);
}

bool HoldTiles(bool east_open, bool south_open, HeldTiles& held) {
  // A tile's channel is open exactly when the cell needs it, as OpenTiles opens them.
  const bool open[4] = {true, east_open, south_open, east_open && south_open};
  HeldTiles all;
  for (std::size_t k = 0; k < 4; ++k) {
    if (!open[k]) continue;
    if (!HoldPositions(kTileChannels[k], kTileBytes)) return false;
    all.tile[k] = HeldPositions(kTileChannels[k]).data();
  }
  held = all;
  return true;
}

}  // namespace korvante
