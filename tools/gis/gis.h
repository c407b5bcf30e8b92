// Tiles and sources for GIS programs: georef (a world file and header for a tile) and
// export (a source's polygons and points as GeoJSON).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/geojson.h"
#include "common/tool.h"
#include "lwm/lwm.h"

namespace korvante::tiles {

// The outline of a cell, north-west corner first, from its origin as the program's cell
// scan gives it: the corners that export and georef place it by.
std::vector<geojson::LonLat> CellOutline(const korvante::CellOrigin& cell);

// Takes the arguments after its name and returns the exit code.
int RunGeoref(Args args, Console& console);
extern const std::string_view kGeorefHelp;
extern const std::string_view kExportHelp;

// A file of an export and the cell it is named for in the layer.
struct ExportFile {
  std::string file;
  std::string cell;
};

// What export is asked to write: one layer of all its files.
struct ExportJob {
  std::vector<ExportFile> files;
  std::optional<std::string> batch;  // --batch OUTDIR: the files are that batch's done cells
  std::filesystem::path out;
  bool samples = false;
  std::optional<std::string> tiles;
  bool force = false;
};

// The job of export's arguments; a usage error for a wrong call. With --batch its files
// are left for the caller to find in the batch's records.
ExportJob ReadExportJob(Args args);

// Writes the job's files into one GeoJSON layer and tells it on the console; with more
// than one file or with --batch, each feature names its cell and file. Failed() naming
// the file that cannot be read, and OUT is then not written. Returns the exit code.
int WriteExport(const ExportJob& job, Console& console);

}  // namespace korvante::tiles
