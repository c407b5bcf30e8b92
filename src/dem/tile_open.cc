// Opening the tiles the cell needs: the directory question while the first tile is
// missing, the end of the run when a neighbour is missing, each tile on its channel.
#include "dem/tile_cache.h"

#include <algorithm>
#include <string>

#include "io/console_words.h"

namespace korvante {
namespace {

void ReportMissing(const Text& name) {
  ClearScreen();
  ConsoleLine("");
  ConsoleLine(Text(kTileLead) + name + Text(kTileNotFoundTail));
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
  ConsoleLine(Text(kTileFolderTaken) + "\"" + tiles.DemDir + "\"");
  MoveTiles(tiles);
}

// `shown` is the name as typed, `file` the one the host finds the tile by.
void RefuseWrongSized(const Text& shown, const Text& file) {
  std::uint64_t length = 0;
  if (!LengthOfFile(file, length) || length == kTileFileBytes) return;
  ClearScreen();
  ConsoleLine("");
  ConsoleLine(Text(kTileLead) + shown + " - has " + std::to_string(length) + " bytes, a tile has " +
              std::to_string(kTileFileBytes) + " !!!");
  StopRun(kExitMissingData);
}

}  // namespace

void RefuseWrongSizedTile(const Text& name) { RefuseWrongSized(name, name); }

bool NeedEast(const CellOrigin& cell) { return static_cast<double>(cell.Xoffs) + kCellWidth > 1.0; }
bool NeedSouth(const CellOrigin& cell) { return static_cast<double>(cell.Yoffs) + kCellHeight > 1.0; }

void OpenTiles(DemTileSet& tiles, const CellOrigin& cell) {
  const bool east = NeedEast(cell);
  const bool south = NeedSouth(cell);
  // The question comes back as long as the first tile cannot be opened.
  while (!CanOpenForReading(FileNameOfAnswer(tiles.DEM1))) AskForDirectory(tiles);
  // A folder answered in the console's code page is found under the host's name for it;
  // the console names each tile as it was typed.
  const bool needed[4] = {true, east, south, east && south};
  const Text* const typed[4] = {&tiles.DEM1, &tiles.DEM2, &tiles.DEM3, &tiles.DEM4};
  DemTileSet files = tiles;
  Text* const found[4] = {&files.DEM1, &files.DEM2, &files.DEM3, &files.DEM4};
  for (std::size_t k = 0; k < 4; ++k)
    if (needed[k]) *found[k] = FileNameOfAnswer(*typed[k]);
  for (std::size_t k = 1; k < 4; ++k) {
    if (needed[k] && !CanOpenForReading(*found[k])) {
      ReportMissing(*typed[k]);
      StopRun(kExitMissingData);
    }
  }
  for (std::size_t k = 0; k < 4; ++k)
    if (needed[k]) RefuseWrongSized(*typed[k], *found[k]);
  OpenTileFiles(files, cell, {places::kTileOpen1, places::kTileOpen2, places::kTileOpen3, places::kTileOpen4});
}

void OpenTileFiles(const DemTileSet& tiles, const CellOrigin& cell, const std::array<Place, 4>& where) {
  const bool east = NeedEast(cell);
  const bool south = NeedSouth(cell);
  const Text* const names[4] = {&tiles.DEM1, east ? &tiles.DEM2 : nullptr, south ? &tiles.DEM3 : nullptr,
                                east && south ? &tiles.DEM4 : nullptr};
  for (std::size_t k = 0; k < 4; ++k)
    if (names[k] != nullptr) OpenForPositions(kTileChannels[k], *names[k], where[k]);
}

HeightSource OpenHeights(const CellOrigin& cell) {
  DemTileSet tiles;
  BuildTileNames(cell, tiles);
  OpenTiles(tiles, cell);
  return HeightsOfOpenTiles(cell);
}

HeightSource OpenHeightsOf(const CellOrigin& cell, const DemTileSet& tiles, Place place) {
  OpenTileFiles(tiles, cell, {place, place, place, place});
  return HeightsOfOpenTiles(cell);
}

}  // namespace korvante
