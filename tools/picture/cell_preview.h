// The cell preview: one source's cell drawn large over its tiles, with its polygons
// filled and their points coloured by the height korvante reads for them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "picture/png.h"
#include "program/program.h"

namespace korvante::tiles {

struct CellPicture {
  Picture picture{0, 0};
  std::string summary;                    // what the picture shows, for its line
  std::vector<std::string> source_lines;  // the source's polygons and points
};

// Draws the cell of `source` (by the program's cell scan) with a margin, `scale` pixels
// a sample, from those of `tiles` that it overlaps. Failed() for a tile whose name does
// not say where it lies, a tile given twice, or where the program stops on the source.
CellPicture DrawCellPreview(const std::string& source, const std::vector<std::filesystem::path>& tiles,
                            int scale);

// The lines that tell what became of a source's points: how many were drawn, and how
// many read from each tile that is not among those drawn (`not_drawn`, by DEM number).
std::vector<std::string> PointLines(const std::string& source, const SourcePoints& points, std::size_t drawn,
                                    const std::map<int, std::size_t>& not_drawn);

}  // namespace korvante::tiles
