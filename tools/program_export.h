// What export asks of korvante's code beyond its reading of a source: an LWM3 file (a
// TEMP1.TMP or an output) as the final pass reads it, and the heights that the first
// pass reads from the tiles for a file's points.
#pragma once

#include <string>

#include "program_calls.h"

namespace korvante::tiles {

// Reads an LWM3 file as the final pass does, with its cell from the cell scan, and
// places each point as the first pass places a point of the same X and Y in the drawing
// area of the latest drawing-area statement. Every polygon has its heights as written.
// Failed() with the program's report where the program would stop on the file.
SourcePoints ReadLwm3Points(const std::string& file);

// The height the program reads for every point, by polygon, from the tiles in `dir`
// (joined to the tile names as the program joins its tile directory), opened and
// sampled by the program's own code. Failed() naming a tile that does not open.
std::vector<std::vector<float>> ReadSampleHeights(const SourcePoints& points, const std::string& dir);

// `dir` with a separator behind it, as the program's tile directory ends in one.
std::string TileDirectoryPrefix(std::string_view dir);

}  // namespace korvante::tiles
