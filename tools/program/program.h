// What the tool asks of korvante's own code: a source's cell by the program's cell scan,
// the tiles the cell needs by the program's tile naming, the place of every polygon
// point by the program's statement parsers and sampling, and the heights it reads.
// Nothing here is a copy of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dem/dem.h"
#include "lwm/lwm.h"
#include "tile/tile.h"

namespace korvante::tiles {

// True when `path` names an existing file that is the one the program opens under
// `name` (after its own name mapping and letter-case lookup), compared by identity.
bool IsFileTheProgramReads(const std::filesystem::path& path, const std::string& name);

// The cell of a source, as the program's cell scan finds it (all 0 without a usable
// cell statement). Failed() with the program's report when the scan stops.
korvante::CellOrigin ScanSourceCell(const std::string& source);

// True when the scan found no usable cell statement: only then are all fields 0 (a
// statement for cell 0/0 gives XGeo1 -180).
bool NoCellFound(const korvante::CellOrigin& cell);

// One tile a cell needs: DEM1 to DEM4 and its name without the directory, 12 characters
// (fewer when the cell lies outside the range that tile names cover).
struct NeededTile {
  int number;
  std::string name;
};

// The tiles the program tests and opens for the cell, in its order: DEM1 always, DEM2
// when the cell reaches east of DEM1's tile, DEM3 south, DEM4 both.
std::vector<NeededTile> NeededTiles(const korvante::CellOrigin& cell);

// The tile among `tiles` that the program reads on channel `number`. A place from the
// program's sampling always names one of them; were none, the tool says so rather than
// read past the list.
const NeededTile& TileNumbered(const std::vector<NeededTile>& tiles, int number);

// The points of one polygon, each where the program reads its height.
struct SourcePolygon {
  std::vector<korvante::SamplePlace> places;
  korvante::Text statement;             // the header's statement part, as read
  korvante::DrawArea area;              // the drawing area the polygon lies in
  std::vector<korvante::PointXY> xy;    // X and Y of each point, as read
  std::vector<float> heights;           // each point's height, where the file has one
};

struct SourcePoints {
  korvante::CellOrigin cell;
  std::vector<NeededTile> tiles;
  std::vector<SourcePolygon> polygons;
};

// Reads a source as the program's first pass does and places every point of every
// LWM2 polygon in the tiles. Failed() with the program's report where the program would
// stop on this source.
SourcePoints ReadSourcePoints(const std::string& source);

// Reads an LWM3 file (a TEMP1.TMP or an output) as the final pass does, with its cell
// from the cell scan, and places each point as the first pass places a point of the
// same X and Y in the drawing area of the latest drawing-area statement. Every polygon
// has its heights as written. Failed() with the program's report where the program
// would stop on the file.
SourcePoints ReadLwm3Points(const std::string& file);

// The height the program reads for every point, by polygon, from the tiles in `dir`,
// opened and sampled by the program's own code. Failed() naming a tile that does not
// open.
std::vector<std::vector<float>> ReadSampleHeights(const SourcePoints& points, const std::string& dir);

// `dir` with a separator behind it, as the program's tile directory ends in one.
std::string TileDirectoryPrefix(std::string_view dir);

// The tiles of `tiles` (those the cell needs) in `dir`, opened by the program's own
// code, each at `place`, for its sampling.
korvante::HeightSource OpenTilesIn(const korvante::CellOrigin& cell, const std::vector<NeededTile>& tiles,
                                   const std::string& dir, korvante::Place place);

// What a failure of the program's code means for the source or tile being read, in the
// words the tool adds behind the report's line.
std::string_view FailureMeaning(korvante::Failure failure);

// True when the end that RunToEnd gave is an end of the run, not a return.
inline bool RunEnded(const korvante::RunEnd& end) {
  return end.failure != korvante::Failure::None || end.exit_code != korvante::kExitNormal;
}

// Where the program's code ended its run: Failed() with `what` (a file name), the error
// report's line and what the failure means for the source.
[[noreturn]] void FailedInProgram(std::string_view what, const korvante::RunEnd& end);

// A piece of the program's code run as a run of its own, from a fresh start (nothing
// open, the console set up) to its end; Failed() naming `what` where it ends the run.
template <class Code>
void RunProgramCodeOrFail(std::string_view what, Code&& code) {
  korvante::StartRun();
  const korvante::RunEnd end = korvante::RunToEnd(std::forward<Code>(code));
  if (RunEnded(end)) FailedInProgram(what, end);
}

}  // namespace korvante::tiles
