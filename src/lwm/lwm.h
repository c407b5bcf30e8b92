// The LWM source: lines with their comments set aside, the cell statement, and the
// polygon statements that are recognised, parsed and rewritten.
#pragma once

#include <string_view>

#include "io/io.h"
#include "text/text.h"

namespace korvante {

// --- line reader -------------------------------------------------------------------

// The current line of a pass: its statement part and the comment behind it.
struct SourceLine {
  Text text;            // the statement part, as read or as rewritten
  Text pendingComment;  // ";" and all behind it, of the latest line that had one
};

enum class LineKind { WholeLineComment, Statement };

// Reads the next line of `input`. A line beginning with ";" is copied to `output` at
// once (WholeLineComment); otherwise its statement part is in `line.text`.
LineKind ReadSourceLine(SourceLine& line, Channel input, Channel output);
// Reads the next line inside a polygon, where no statement and no trailing comment is
// ever written back: a whole-line comment is copied to `output` at once and gives an
// empty statement. The statement part stays valid until the next read on `input`.
std::string_view ReadPolygonLine(Channel input, Channel output);
// Writes the line back with its comment, unless it is exactly one blank; empties it.
void FlushSourceLine(SourceLine& line, Channel output);

// Reads the lines of a polygon behind its header until `count` points are taken, the
// one loop of every pass over a polygon's points. `take` gets each statement part and
// tells whether it took a point; a line it refuses is dropped. There is no end-of-file
// test: a source that ends inside a polygon ends the run at the read.
template <class Take>
void ReadPolygonPoints(Channel input, Channel output, float count, Take&& take) {
  double taken = 0;
  do {
    if (take(ReadPolygonLine(input, output))) ++taken;
  } while (taken < static_cast<double>(count));
}

// --- cell scan ---------------------------------------------------------------------

// The cell's north-west corner in degrees and its offsets within its 1-degree tile.
struct CellOrigin {
  float XCell1 = 0;
  float YCell1 = 0;
  float XGeo1 = 0;
  float YGeo1 = 0;
  float Xoffs = 0;
  float Yoffs = 0;
};

// Reads the open source from its first line up to the first usable "lwmcellid"
// statement, fills `cell` (or leaves it at 0), and closes the source.
void ScanCellId(CellOrigin& cell, Channel source);
// XGeo1, YGeo1, Xoffs and Yoffs from XCell1 and YCell1.
void ComputeCellOrigin(CellOrigin& cell);

// --- statements --------------------------------------------------------------------

enum class StatementKind { FileHeader, DrawPolygons, PolygonHeader, Other };

// The kind of a statement part read outside a polygon.
StatementKind ClassifyStatement(std::string_view text);
// The file header with its first "513" turned into "768".
Text RewriteFileHeader(std::string_view text);

// Column and row of the current drawing area (sub-cell, 32 to a cell side).
struct DrawArea {
  float Xarea = 0;
  float Yarea = 0;
};
// Sets Xarea and Yarea from a drawing-area statement, or leaves both as they were.
void ParseDrawPolygons(std::string_view text, DrawArea& area);

struct PolygonHeader {
  Text Poly3Header;      // the LWM3 header text, without the height fields
  float PointCount = 0;  // the number of points announced
};

// Where a header's pieces can fail; the two passes each have their own places.
struct HeaderPlaces {
  Place comma1, comma2, comma3, left, rest, count_piece, count_number;
};

// Builds the LWM3 header from a polygon header whose keyword (8 characters, lower
// case, "lwmpoly2" or "lwmpoly3") stands in `text`; `ex_keyword` marks the ex form.
void ParseHeaderWith(std::string_view text, std::string_view keyword,
                     std::string_view ex_keyword, const HeaderPlaces& where,
                     PolygonHeader& header);
// The same for an LWM2 polygon header.
void ParsePolygonHeader(std::string_view text, PolygonHeader& header);

struct PointXY {
  float Xp = 0;
  float Yp = 0;
};
// X and Y of a point statement, one whose lower-case form holds "lwmpoint" (the fields
// behind the second one are ignored); false, and `point` untouched, for any other text.
bool ParseIfPointStatement(std::string_view text, PointXY& point);

}  // namespace korvante
