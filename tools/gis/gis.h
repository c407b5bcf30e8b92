// Tiles and sources for GIS programs: georef (a world file and header for a tile) and
// export (a source's polygons and points as GeoJSON).
#pragma once

#include <string_view>

#include "common/tool.h"

namespace korvante::tiles {

// Each takes the arguments after its name and returns the exit code.
int RunGeoref(Args args, Console& console);
int RunExport(Args args, Console& console);
extern const std::string_view kGeorefHelp;
extern const std::string_view kExportHelp;

}  // namespace korvante::tiles
