// The pre-flight of a batch's cell: what keeps a source from converting as the user
// wants, found before korvante is started on it.
#include "batch.h"
#include "dem/dem.h"
#include "io/io.h"
#include "program_calls.h"
#include "tool.h"

namespace korvante::tiles {

namespace {

// The program's code keeps one set of files for the one run of its process: one cell
// at a time is checked with it.
std::mutex program_code;

}  // namespace

std::string PreflightFinding(const std::filesystem::path& source, const BatchOptions& options,
                             const std::string& tile_folder) {
  std::lock_guard<std::mutex> hold(program_code);
  try {
    const korvante::CellOrigin cell = ScanSourceCell(NameOf(source));
    if (options.nodem) return {};
    korvante::DemTileSet names;
    korvante::BuildTileNames(cell, names);
    // korvante looks in its default folder first, and in the tile folder when told it.
    const std::string program_folder = names.DemDir;
    const std::string prefix = tile_folder.empty() ? program_folder : TileDirectoryPrefix(tile_folder);
    for (const NeededTile& tile : NeededTiles(cell)) {
      if (!korvante::CanOpenForReading(program_folder + tile.name) &&
          !korvante::CanOpenForReading(prefix + tile.name)) {
        return "the tile " + tile.name + " is missing in " + (tile_folder.empty() ? program_folder : tile_folder);
      }
    }
  } catch (const ToolError& error) {
    return "the source cannot be converted: " + error.message;
  }
  return {};
}

}  // namespace korvante::tiles
