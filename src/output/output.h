// The LWM3 output: the first pass into the temporary file, the run's height range and
// scale, and the final pass into the output file.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "dem/dem.h"
#include "lwm/lwm.h"
#include "lwm/point_lines.h"
#include "text/text.h"

namespace korvante {

// The lowest and highest height of the run, and the factor that maps them onto 0..256.
struct HeightRange {
  float MinZ = 32000;
  float MaxZ = -32000;
  float ZScale = 0;
};

// One point of the polygon being read; where the statement's own digits are the number
// text of X or Y, they are kept and written as they stand. X and Y are their numbers,
// or kNoNumber where only their kept digits were read.
struct PointEntry {
  float x;
  float y;
  float height;
  DigitText x_text;
  DigitText y_text;
};
// The points of the current polygon; it grows as a polygon needs, so no point is lost.
using PointBuffer = std::vector<PointEntry>;

// What the longest point line may write, its CR LF included: the three leads, and a
// whole kNumberTextMax for each field (PointLineInto, point_line.h).
inline constexpr std::size_t kPointLineMax = 17 + 2 * 3 + 3 * kNumberTextMax + 2;

// The point lines of a polygon, made before its header can be written: a whole-line
// comment among its points goes out first. It grows as a polygon needs.
class PointLines {
 public:
  // Room for one more line of kPointLineMax bytes, all of which its maker may write.
  char* Room() {
    if (capacity_ - size_ < kPointLineMax) Grow(kPointLineMax);
    return bytes_.get() + size_;
  }
  // The line made in the room is `length` bytes long.
  void Took(std::size_t length) {
    KORVANTE_ASSERT(length <= kPointLineMax && size_ + length <= capacity_);
    size_ += length;
  }
  // Room for lines of `bytes` bytes in all, made one behind the other from the pointer
  // given; SetEnd then takes them up to where they end.
  char* Reserve(std::size_t bytes) {
    if (capacity_ - size_ < bytes) Grow(bytes);
    return bytes_.get() + size_;
  }
  void SetEnd(const char* end) {
    KORVANTE_ASSERT(end >= bytes_.get() + size_ && end <= bytes_.get() + capacity_);
    size_ = static_cast<std::size_t>(end - bytes_.get());
  }
  std::string_view text() const { return {bytes_.get(), size_}; }
  void clear() { size_ = 0; }

 private:
  // Room for `bytes` more at least.
  void Grow(std::size_t bytes);
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

inline constexpr std::string_view kTempFileName = "TEMP1.TMP";

// Where the first pass stands in its source: the current line, the latest drawing area
// and the latest polygon header.
struct SourceWalk {
  SourceLine line;
  DrawArea area;
  PolygonHeader header;
};

// Reads the source as the first pass does up to its next LWM2 polygon header: every
// line before it goes to `output`, the file header rewritten and a drawing area taken
// into `walk.area`. True with the header parsed and its line in `walk.line`; false at
// the end of the source.
bool ReadToPolygon(Channel source, Channel output, SourceWalk& walk);

// The first pass's points of the polygon that `walk.header` opens, read up to the line
// that completes its count: their lines as they go out, in `lines`, each height taken
// as its point is read and `range` widened to them; whole-line comments go to the write
// channel at once. `shape` is what the latest usual point line looked like.
void ReadFirstPassPoints(Channel source, const HeightSource& heights, const SourceWalk& walk, PointLines& lines,
                         HeightRange& range, usual::PointShape& shape);

// Converts the open source into TEMP1.TMP and closes every file, the tiles' too, and
// lets go of the heights; leaves the height range of all points written.
void RunFirstPass(Channel source, HeightSource heights, HeightRange& range);

// Reads an LWM3 temporary file to its end for its lowest and highest height; closes it.
void ScanHeightRange(Channel input, HeightRange& range);
// The scale factor of the run; a range narrower than 256 is widened to 256.
void ComputeZScale(HeightRange& range);
// A height scaled to a whole number from 0 to 255.
float ScaleHeight(float h, const HeightRange& range);
// True when ScaleHeight gives 0 for every height: the run's heights do not spread.
inline bool ScalesToZero(const HeightRange& range) { return !(range.ZScale > 0); }

// The LWM3 header of a statement part that holds "lwmpoly3", built as for "lwmpoly2".
void ParsePolygon3Header(std::string_view text, PolygonHeader& header);

// Where a reader of an LWM3 file stands: the current line and the latest polygon header.
struct Lwm3Walk {
  SourceLine line;
  PolygonHeader header;
};

// Reads an LWM3 file up to its next "lwmpoly3" header, the one walk of every reader of
// such a file: whole-line comments go to `output` as they are read, and every other
// line is given to `other(statement, line)`, its statement part and the line as read.
// True with the header parsed and its line in `walk.line`; false at the end of the
// file, tested at `at_end`. A template, so that the action is inlined into the final
// pass's loop.
template <class Other>
bool ReadToPolygon3(Channel input, Channel output, Place at_end, Lwm3Walk& walk, Other&& other) {
  while (!AtEndOfFile(input, at_end)) {
    const auto [kind, read, statement] = ReadStatementLine(input, output);
    if (kind == LineKind::WholeLineComment) continue;
    if (FindKeyword(statement, "lwmpoly3") == 0) {
      other(statement, read);
      continue;
    }
    ParsePolygon3Header(statement, walk.header);
    walk.line.text.assign(statement);
    walk.line.pendingComment.assign(read.text().substr(statement.size()));
    return true;
  }
  return false;
}

// Converts the temporary file `input_name` into the new file `output_name`; writes two
// empty console lines and closes every file.
void RunFinalPass(std::string_view input_name, std::string_view output_name, HeightRange& range);
// The final pass's points of the polygon that `header` opens, read up to the line that
// completes its count: their lines as they go out, heights scaled, in `lines`;
// whole-line comments go to the write channel at once.
void ReadFinalPoints(Channel input, const PolygonHeader& header, const HeightRange& range, PointLines& lines);
// Appends the points of the polygon that `header` opens, reading lines up to the one
// that completes its count; whole-line comments go to the write channel at once.
void ReadPolygon3Points(Channel input, const PolygonHeader& header, PointBuffer& points);

// The polygon block as both passes write it: header, " ", the points, " "; then the
// line's statement and comment are dropped.
void WritePolygonBlock(const PolygonHeader& header, const PointLines& points,
                       const HeightRange& range, SourceLine& line, Channel output, Place place);

}  // namespace korvante
