// The LWM source: lines with their comments set aside, the cell statement, and the
// polygon statements that are recognised, parsed and rewritten.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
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

// A line as read, without a copy, and its statement part: all before its first ";".
struct StatementLine {
  LineKind kind;
  PaddedLine line;
  std::string_view statement;
};
// Reads the next line of `input`. A line beginning with ";" is copied to `output` at
// once (WholeLineComment, no statement). Inline: both passes' walks to a polygon read
// every line outside the polygons with it.
inline StatementLine ReadStatementLine(Channel input, Channel output) {
  const PaddedLine read = ReadTextLineView(input, places::kReaderRead);
  const std::size_t semicolon = FindInLine(read, ';');
  if (semicolon == 0 && !read.empty()) {
    WriteTextLine(output, read, places::kReaderCommentCopy);
    return {LineKind::WholeLineComment, read, {}};
  }
  // The blanks before the ";" stay with the statement, so the line comes back as read.
  return {LineKind::Statement, read, read.text().substr(0, semicolon)};
}

// The same, with the statement part copied into `line.text` and the comment behind it
// (";" and all behind it, where there is one) into `line.pendingComment`.
LineKind ReadSourceLine(SourceLine& line, Channel input, Channel output);
// Writes a line as read, as FlushSourceLine writes it back: unless it is exactly one blank.
void FlushLineAsRead(PaddedLine line, Channel output);
// Writes the line back with its comment, unless it is exactly one blank; empties it.
void FlushSourceLine(SourceLine& line, Channel output);
// The statement part of a line as read: all before its first ";".
std::string_view StatementPart(PaddedLine line);

// How many more points a polygon of `wanted` points takes once `taken` are in: as many
// as bring it to its count, and no more than one loop's worth at a time.
inline std::size_t PointsStillWanted(double taken, double wanted) {
  constexpr double kMost = 1 << 30;
  if (!(wanted > taken)) return 0;
  const double left = wanted - taken;
  return left >= kMost ? static_cast<std::size_t>(kMost) : static_cast<std::size_t>(std::ceil(left));
}

// Reads the lines of a polygon behind its header until `count` points are taken, the
// one loop of every pass over a polygon's points. No statement and no trailing comment
// is ever written back there: a whole-line comment is copied to `output` at once, and
// `take` gets every other line whole (a PaddedLine), any comment behind its statement
// still on it, and tells whether it took a point; a line it refuses is dropped. There
// is no end-of-file test: a source that ends inside a polygon ends the run at the read.
// `take_run(max)` comes before each line: it may take up to `max` points' lines itself,
// many in one loop where they stand in the block (LinesAheadOf), those that `take`
// would take as `take` would, and tells how many it took; the line that stops it goes
// to `take`.
template <class TakeRun, class Take>
void ReadPolygonPoints(Channel input, Channel output, float count, TakeRun&& take_run, Take&& take) {
  double taken = 0;
  const double wanted = static_cast<double>(count);
  do {
    if (const std::size_t run = take_run(PointsStillWanted(taken, wanted)); run != 0) {
      taken += static_cast<double>(run);
      // A line was read, as the loop reads one at least.
      if (!(taken < wanted)) break;
    }
    const PaddedLine line = ReadTextLineView(input, places::kReaderRead);
    if (!line.empty() && line.front() == ';')
      WriteTextLine(output, line, places::kReaderCommentCopy);
    else if (take(line))
      ++taken;
  } while (taken < wanted);
}

template <class Take>
void ReadPolygonPoints(Channel input, Channel output, float count, Take&& take) {
  ReadPolygonPoints(input, output, count, [](std::size_t) { return std::size_t{0}; }, take);
}

// --- cell scan ---------------------------------------------------------------------

// A cell's size in degrees: the world is a grid of 768 columns from 180 W and 512 rows
// from 90 N.
inline constexpr double kCellWidth = 0.46875;
inline constexpr double kCellHeight = 0.3515625;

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
// ParseHeaderWith for an LWM2 polygon header.
void ParsePolygonHeader(std::string_view text, PolygonHeader& header);

// A field's number text as its own digits already give it: at most 7 digits and the
// length of the number text, the blank before the digits included. Length 0 where the
// digits are not the number text (a leading zero, or the field was not read the short
// way): the text is then made from the number. Only the statement readers make one
// with digits.
class DigitText {
 public:
  constexpr DigitText() = default;
  std::size_t length() const { return static_cast<std::size_t>(word_ >> 56); }
  // Writes 8 bytes at `out`: the digits, and behind them bytes that mean nothing.
  void PutDigits(char* out) const {
    std::uint64_t word = word_;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, &word, 8);
    } else {
      for (int i = 0; i < 8; ++i, word >>= 8) out[i] = static_cast<char>(word & 0xFF);
    }
  }

 private:
  friend struct DigitTextMaker;
  // The digits, the first in the lowest byte, and the length in the highest.
  std::uint64_t word_ = 0;
};

// X or Y of a point that a pass reads only to write it: its kept digits stand for it
// and no number was made of it. Not a number, so that nothing takes it for one.
inline constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

struct PointXY {
  float Xp = 0;
  float Yp = 0;
};
// X and Y of the point statement of a line as ReadPolygonPoints gives it: the statement
// is what stands before any ";", a point statement one whose lower-case form holds
// "lwmpoint" (the fields behind the second one are ignored); false, and `point`
// untouched, for any other line. The usual statement is read from the line as it
// stands, its slack included.
bool ParseIfPointStatement(PaddedLine line, PointXY& point);
// The same, also giving the fields' DigitText (length 0 where the short way was not taken).
bool ParseIfPointStatement(PaddedLine line, PointXY& point, DigitText (&texts)[2]);

// X, Y and height of an LWM3 point statement ("LWMPoint3 x, y, height"), as the final
// pass reads them; the character right behind the keyword is passed over.
struct PointXYH {
  float Xp = 0;
  float Yp = 0;
  float height = 0;
};
// As ParseIfPointStatement, for an LWM3 point statement, also giving the DigitText of X
// and Y.
bool ParseIfPoint3Statement(PaddedLine line, PointXYH& point, DigitText (&texts)[2]);

}  // namespace korvante
