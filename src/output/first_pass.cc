// The first pass: the LWM2 source becomes the temporary file, every polygon an LWM3
// block whose points carry their raw heights.
#include "output/output.h"

#include "lwm/point_lines.h"
#include "output/point_line.h"

namespace korvante {
namespace {

// The points of one polygon, as their lines go out, and the heights of the run's range;
// X and Y are made numbers of only where the heights need them (kValues) or their digits
// are not their text.
template <bool kValues>
void ReadPointsOf(Channel source, const HeightSource& heights, const SourceWalk& walk, PointLines& lines,
                  HeightRange& range, usual::PointShape& shape) {
  // A height of the cell comes from its rows in memory, where it cannot fail; any other
  // is read from its tile as the point is taken, so that a failing read ends the run
  // right there.
  const bool from_rows = heights.has_rows && AreaInCell(walk.area);
  // The range in locals: a store to it might be one to a line's bytes.
  float min_z = range.MinZ;
  float max_z = range.MaxZ;
  bool any = false;
  const auto add = [&](const float* xy, const DigitText* texts) {
    float height = 0;
    if constexpr (kValues) {
      const PointXY at{xy[0], xy[1]};
      height = from_rows && PointInSubCell(at) ? HeightFromRows(heights, at, walk.area)
                                               : SampleHeight(heights, at, walk.area);
      if (height > max_z) max_z = height;
      if (height < min_z) min_z = height;
    }
    any = true;
    // A 0 is written as 1, once its height is taken; kept digits are never those of a 0.
    const PointEntry point{xy[0] == 0 ? 1.0f : xy[0], xy[1] == 0 ? 1.0f : xy[1], height, texts[0], texts[1]};
    lines.Took(PointLineInto(point, lines.Room()));
  };
  const auto take_run = [&](std::size_t max) { return TakeUsualPointLines<kValues>(source, max, shape, add); };
  ReadPolygonPoints(source, kChannelWrite, walk.header.PointCount, take_run, [&](PaddedLine line) {
    // Anything but a point inside a polygon is dropped.
    PointXY xy;
    DigitText texts[2];
    if (!ParseIfPointStatement(line, xy, texts)) return false;
    const float values[2] = {xy.Xp, xy.Yp};
    add(values, texts);
    return true;
  });
  // Without tiles every height is 0.
  if (!kValues && any) {
    if (0.0f > max_z) max_z = 0;
    if (0.0f < min_z) min_z = 0;
  }
  range.MinZ = min_z;
  range.MaxZ = max_z;
}

}  // namespace

bool ReadToPolygon(Channel source, Channel output, SourceWalk& walk) {
  while (!AtEndOfFile(source, places::kFirstAtEnd)) {
    // The line as read goes back as it came, its statement and comment together, where
    // nothing of it is rewritten: the copy into walk.line is made only where it is.
    const PaddedLine read = ReadTextLineView(source, places::kReaderRead);
    const std::size_t semicolon = FindInLine(read, ';');
    if (semicolon == 0 && !read.empty()) {
      WriteTextLine(output, read, places::kReaderCommentCopy);
      continue;
    }
    const std::string_view statement = read.text().substr(0, semicolon);
    switch (ClassifyStatement(statement)) {
      case StatementKind::FileHeader:
        walk.line.text = RewriteFileHeader(statement);
        walk.line.pendingComment.assign(read.text().substr(semicolon));
        FlushSourceLine(walk.line, output);
        continue;
      case StatementKind::DrawPolygons:
        ParseDrawPolygons(statement, walk.area);
        break;
      case StatementKind::PolygonHeader:
        ParsePolygonHeader(statement, walk.header);
        walk.line.text.assign(statement);
        walk.line.pendingComment.assign(read.text().substr(semicolon));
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
    // Without tiles, no height needs X or Y.
    if (heights.read_tiles)
      ReadPointsOf<true>(source, heights, walk, lines, range, shape);
    else
      ReadPointsOf<false>(source, heights, walk, lines, range, shape);
    WritePolygonBlock(walk.header, lines, range, walk.line, kChannelWrite, places::kFirstWrite);
    FlushSourceLine(walk.line, kChannelWrite);  // the block's closing empty line
  }
  FlushSourceLine(walk.line, kChannelWrite);
  CloseAllChannels(places::kFirstClose);
}

}  // namespace korvante
