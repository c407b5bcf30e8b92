// The cell preview: one source's cell drawn large over its tiles, with its polygons
// filled and their points coloured by the height korvante reads for them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "png.h"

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

}  // namespace korvante::tiles
