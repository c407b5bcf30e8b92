// Tiles and sources for GIS programs: georef (a world file and header for a tile) and
// export (a source's polygons and points as GeoJSON).
#pragma once

#include <string_view>
#include <vector>

#include "common/geojson.h"
#include "common/tool.h"
#include "lwm/lwm.h"

namespace korvante::tiles {

// The outline of a cell, north-west corner first, from its origin as the program's cell
// scan gives it: the corners that export and georef place it by.
std::vector<geojson::LonLat> CellOutline(const korvante::CellOrigin& cell);

// Each takes the arguments after its name and returns the exit code.
int RunGeoref(Args args, Console& console);
int RunExport(Args args, Console& console);
extern const std::string_view kGeorefHelp;
extern const std::string_view kExportHelp;

}  // namespace korvante::tiles
