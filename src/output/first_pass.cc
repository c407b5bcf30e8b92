// The first pass: the LWM2 source becomes the temporary file, every polygon an LWM3
// block whose points carry their raw heights.
#include "output/output.h"

namespace korvante {
namespace {

// Reads lines until the polygon has its points. There is no end-of-file test here: a
// source that ends inside a polygon is reported by the read itself.
void ReadPolygonPoints(Channel source, const HeightSource& heights, const DrawArea& area,
                       const PolygonHeader& header, PointBuffer& points) {
  PointXY xy;
  do {
    // Anything but a point inside a polygon is dropped.
    if (!ParseIfPointStatement(ReadPolygonLine(source, kChannelWrite), xy)) continue;
    const float height = heights.read_tiles
                             ? SampleHeight(xy, area, heights.cell, heights.east_open, heights.south_open)
                             : 0.0f;
    points.push_back(PointEntry{xy.Xp, xy.Yp, height});
  } while (static_cast<double>(points.size()) < static_cast<double>(header.PointCount));
}

}  // namespace

void FlushPolygon(const PolygonHeader& header, PointBuffer& points, HeightRange& range,
                  SourceLine& line, Channel output) {
  for (PointEntry& point : points) {
    if (point.height > range.MaxZ) range.MaxZ = point.height;
    if (point.height < range.MinZ) range.MinZ = point.height;
    if (point.x == 0) point.x = 1;
    if (point.y == 0) point.y = 1;
  }
  WritePolygonBlock(header, points, range, line, output, places::kFirstWrite);
}

void RunFirstPass(Channel source, const HeightSource& heights, HeightRange& range) {
  CreateForOutput(kChannelWrite, kTempFileName, true, places::kFirstCreateTemp);
  SourceLine line;
  DrawArea area;
  PolygonHeader header;
  PointBuffer points;
  while (!AtEndOfFile(source, places::kFirstAtEnd)) {
    if (ReadSourceLine(line, source, kChannelWrite) == LineKind::WholeLineComment) continue;
    switch (ClassifyStatement(line.text)) {
      case StatementKind::FileHeader:
        line.text = RewriteFileHeader(line.text);
        FlushSourceLine(line, kChannelWrite);
        break;
      case StatementKind::DrawPolygons:
        ParseDrawPolygons(line.text, area);
        FlushSourceLine(line, kChannelWrite);
        break;
      case StatementKind::PolygonHeader:
        ParsePolygonHeader(line.text, header);
        points.clear();
        ReadPolygonPoints(source, heights, area, header, points);
        FlushPolygon(header, points, range, line, kChannelWrite);
        FlushSourceLine(line, kChannelWrite);  // the block's closing empty line
        break;
      case StatementKind::Other:
        FlushSourceLine(line, kChannelWrite);
        break;
    }
  }
  FlushSourceLine(line, kChannelWrite);
  CloseAllChannels(places::kFirstClose);
}

}  // namespace korvante
