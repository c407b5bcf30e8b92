// The first pass: the LWM2 source becomes the temporary file, every polygon an LWM3
// block whose points carry their raw heights.
#include "output/output.h"

#include "lwm/point_lines.h"

namespace korvante {
namespace {

// The points of one polygon; X and Y are made numbers of only where the heights need
// them (kValues) or their digits are not their text.
template <bool kValues>
void ReadPointsOf(Channel source, const HeightSource& heights, const SourceWalk& walk, PointBuffer& points,
                  usual::PointShape& shape) {
  // The height of a point of the cell comes from the rows in memory, where it cannot fail:
  // those are taken once the polygon is read, in one loop where the points do not wait
  // on each other. Any other point is read as it is taken, so that a failing read ends
  // the run right there.
  const bool from_rows = heights.has_rows && AreaInCell(walk.area);
  const auto add = [&](const float* xy, const DigitText* texts) {
    const PointXY at{xy[0], xy[1]};
    const bool read_now = kValues && heights.read_tiles && !(from_rows && PointInSubCell(at));
    const float height = read_now ? SampleHeight(heights, at, walk.area) : 0.0f;
    points.push_back(PointEntry{xy[0], xy[1], height, texts[0], texts[1]});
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
  if (!from_rows) return;
  for (PointEntry& point : points) {
    const PointXY at{point.x, point.y};
    if (PointInSubCell(at))
      point.height = HeightFromRows(heights, at, walk.area);
  }
}

void ReadPoints(Channel source, const HeightSource& heights, const SourceWalk& walk, PointBuffer& points,
                usual::PointShape& shape) {
  // Without tiles, no height needs X or Y.
  if (heights.read_tiles)
    ReadPointsOf<true>(source, heights, walk, points, shape);
  else
    ReadPointsOf<false>(source, heights, walk, points, shape);
}

}  // namespace

void FlushPolygon(const PolygonHeader& header, PointBuffer& points, HeightRange& range,
                  SourceLine& line, Channel output) {
  // The range in locals: a store to it might be one to a point, which would split the
  // loop in three.
  float min_z = range.MinZ;
  float max_z = range.MaxZ;
  for (PointEntry& point : points) {
    if (point.height > max_z) max_z = point.height;
    if (point.height < min_z) min_z = point.height;
    if (point.x == 0) point.x = 1;
    if (point.y == 0) point.y = 1;
  }
  range.MinZ = min_z;
  range.MaxZ = max_z;
  WritePolygonBlock(header, points, range, line, output, places::kFirstWrite);
}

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
  PointBuffer points;
  usual::PointShape shape;  // the source's point lines, as the latest one had them
  while (ReadToPolygon(source, kChannelWrite, walk)) {
    points.clear();
    ReadPoints(source, heights, walk, points, shape);
    FlushPolygon(walk.header, points, range, walk.line, kChannelWrite);
    FlushSourceLine(walk.line, kChannelWrite);  // the block's closing empty line
  }
  FlushSourceLine(walk.line, kChannelWrite);
  CloseAllChannels(places::kFirstClose);
}

}  // namespace korvante
