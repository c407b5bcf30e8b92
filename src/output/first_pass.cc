// The first pass: the LWM2 source becomes the temporary file, every polygon an LWM3
// block whose points carry their raw heights.
#include "output/output.h"

#include <algorithm>

#include "lwm/point_lines.h"
#include "output/point_line.h"

namespace korvante {
namespace {

// What the first pass makes of a polygon's points: each one's line, its height taken
// as it is read, and the lowest and highest height.
template <bool kValues>
struct PointMaker {
  const HeightSource* heights;
  const DrawArea* area;
  // A height of the cell comes from its rows in memory, where it cannot fail; any other
  // is read from its tile as the point is taken, so that a failing read ends the run
  // right there.
  bool from_rows;
  float min_z;
  float max_z;
  bool any = false;

  // The height of the point at X and Y, taken into the range; 0 without tiles, where X
  // and Y are not needed.
  KORVANTE_INLINE float Height(float x, float y) {
    any = true;
    if constexpr (!kValues) {
      return 0;
    } else {
      const PointXY at{x, y};
      const float height = from_rows && PointInSubCell(at) ? HeightFromRows(*heights, at, *area)
                                                           : SampleHeight(*heights, at, *area);
      if (height > max_z) max_z = height;
      if (height < min_z) min_z = height;
      return height;
    }
  }

  // The line of the point of a shaped line at p, made from its digits as they stand.
  KORVANTE_INLINE char* MakeShaped(const char* p, const usual::ShapedFields& f, char* out) {
    float x = kNoNumber;
    float y = kNoNumber;
    if constexpr (kValues) {
      x = static_cast<float>(usual::WholeOfDigits(usual::Load8(p + f.x), f.dx));
      y = static_cast<float>(usual::WholeOfDigits(usual::Load8(p + f.y), f.dy));
    }
    return out + PointLineOfDigitsInto(p + f.x, f.dx, p + f.y, f.dy, Height(x, y), out);
  }

  // The point's line at `out`; gives where it ends.
  KORVANTE_INLINE char* Make(const float* xy, const DigitText* texts, char* out) {
    const float height = Height(xy[0], xy[1]);
    // A 0 is written as 1, once its height is taken.
    return out + PointLineInto<true>(PointEntry{xy[0], xy[1], height, texts[0], texts[1]}, out);
  }
};

// The usual point lines that stand next in the block, at most `max`, made into their
// lines in one loop; gives how many.
template <bool kValues>
KORVANTE_NOINLINE std::size_t MakeUsualLines(Channel source, std::size_t max, usual::PointShape& shape,
                                             PointMaker<kValues>& maker, PointLines& lines) {
  const LinesAhead ahead = LinesAheadOf(source);
  const char* const begin = ahead.data();
  const char* p = begin;
  std::size_t left = ahead.size();
  // In locals, so that no store of a line's bytes can be one to them.
  PointMaker<kValues> made = maker;
  usual::PointShape seen = shape;
  const std::size_t most = std::min(max, left / kShortestUsualPointLine);
  char* out = lines.Reserve(most * kPointLineMax);
  std::size_t taken = 0;
  for (; taken < most; ++taken) {
    usual::ShapedFields fields;
    unsigned n = usual::ReadShapedFields(p, left, seen, fields);
    if (n != 0) {
      out = made.MakeShaped(p, fields, out);
    } else {
      float values[2];
      DigitText texts[2];
      n = ReadUsualPointLine<kValues>(p, left, seen, values, texts);
      if (n == 0) break;
      out = made.Make(values, texts, out);
    }
    KORVANTE_ASSERT(n >= kShortestUsualPointLine);  // so that the room reserved holds every line
    p += n;
    left -= n;
  }
  lines.SetEnd(out);
  TakeLinesAhead(source, static_cast<std::size_t>(p - begin), taken);
  maker = made;
  shape = seen;
  return taken;
}

// The points of one polygon, as their lines go out, and the heights of the run's range;
// X and Y are made numbers of only where the heights need them (kValues) or their digits
// are not their text.
template <bool kValues>
void ReadPointsOf(Channel source, const HeightSource& heights, const SourceWalk& walk, PointLines& lines,
                  HeightRange& range, usual::PointShape& shape) {
  PointMaker<kValues> maker{&heights, &walk.area, heights.has_rows && AreaInCell(walk.area), range.MinZ, range.MaxZ};
  const auto take_run = [&](std::size_t max) { return MakeUsualLines<kValues>(source, max, shape, maker, lines); };
  ReadPolygonPoints(source, kChannelWrite, walk.header.PointCount, take_run, [&](PaddedLine line) {
    // Anything but a point inside a polygon is dropped.
    PointXY xy;
    DigitText texts[2];
    if (!ParseIfPointStatement(line, xy, texts)) return false;
    const float values[2] = {xy.Xp, xy.Yp};
    lines.SetEnd(maker.Make(values, texts, lines.Room()));
    return true;
  });
  // Without tiles every height is 0.
  if (!kValues && maker.any) {
    if (0.0f > maker.max_z) maker.max_z = 0;
    if (0.0f < maker.min_z) maker.min_z = 0;
  }
  range.MinZ = maker.min_z;
  range.MaxZ = maker.max_z;
}

}  // namespace

void ReadFirstPassPoints(Channel source, const HeightSource& heights, const SourceWalk& walk, PointLines& lines,
                         HeightRange& range, usual::PointShape& shape) {
  // Without tiles, no height needs X or Y.
  if (heights.read_tiles)
    ReadPointsOf<true>(source, heights, walk, lines, range, shape);
  else
    ReadPointsOf<false>(source, heights, walk, lines, range, shape);
}

bool ReadToPolygon(Channel source, Channel output, SourceWalk& walk) {
  while (!AtEndOfFile(source, places::kFirstAtEnd)) {
    // The line as read goes back as it came, its statement and comment together, where
    // nothing of it is rewritten: the copy into walk.line is made only where it is.
    const auto [kind, read, statement] = ReadStatementLine(source, output);
    if (kind == LineKind::WholeLineComment) continue;
    const std::string_view comment = read.text().substr(statement.size());
    switch (ClassifyStatement(statement)) {
      case StatementKind::FileHeader:
        walk.line.text = RewriteFileHeader(statement);
        walk.line.pendingComment.assign(comment);
        FlushSourceLine(walk.line, output);
        continue;
      case StatementKind::DrawPolygons:
        ParseDrawPolygons(statement, walk.area);
        break;
      case StatementKind::PolygonHeader:
        ParsePolygonHeader(statement, walk.header);
        walk.line.text.assign(statement);
        walk.line.pendingComment.assign(comment);
        return true;
      case StatementKind::Other:
        break;
    }
    FlushLineAsRead(read, output);
  }
  return false;
}

// Kept out of the run sequence: inlined there, its point loop came out slower.
KORVANTE_NOINLINE void RunFirstPass(Channel source, HeightSource heights, HeightRange& range) {
  CreateForOutput(kChannelWrite, kTempFileName, true, places::kFirstCreateTemp);
  SourceWalk walk;
  PointLines lines;
  usual::PointShape shape;  // the source's point lines, as the latest one had them
  while (ReadToPolygon(source, kChannelWrite, walk)) {
    lines.clear();
    ReadFirstPassPoints(source, heights, walk, lines, range, shape);
    WritePolygonBlock(walk.header, lines, range, walk.line, kChannelWrite, places::kFirstWrite);
    FlushSourceLine(walk.line, kChannelWrite);  // the block's closing empty line
  }
  FlushSourceLine(walk.line, kChannelWrite);
  CloseAllChannels(places::kFirstClose);
}

}  // namespace korvante
