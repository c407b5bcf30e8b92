// The final pass: the temporary file becomes the output file, every LWM3 polygon with
// the run's height range in its header and its heights scaled to 0..255.
#include "output/output.h"

namespace korvante {
namespace {

constexpr HeaderPlaces kHeaderPlaces{places::kFinalPolyComma1, places::kFinalPolyComma2,
                                     places::kFinalPolyComma3, places::kFinalPolyLeft,
                                     places::kFinalPolyRest,   places::kFinalCountPiece,
                                     places::kFinalCountNumber};

// X, Y and height of an LWM3 point line; the first character behind "lwmpoint" is
// skipped, which is the "3" of "LWMPoint3".
PointEntry ParsePoint3(std::string_view text, Position p) {
  Position c1 = FindText(p + 8, text, ",", places::kFinalPointComma1);
  Position c2 = FindText(c1 + 1, text, ",", places::kFinalPointComma2);
  PointEntry point;
  point.x = ReadNumberPiece(text, p + 9, c1 - p - 9, places::kFinalPointXPiece, places::kFinalPointXNumber);
  point.y = ReadNumberPiece(text, c1 + 1, c2 - c1, places::kFinalPointYPiece, places::kFinalPointYNumber);
  point.height = ReadNumberPiece(text, c2 + 1, TextLength(text) - c2, places::kFinalPointHPiece,
                          places::kFinalPointHNumber);
  return point;
}

}  // namespace

void ReadPolygon3Points(Channel input, const PolygonHeader& header, PointBuffer& points) {
  ReadPolygonPoints(input, kChannelWrite, header.PointCount, [&](std::string_view statement) {
    const Position p = FindKeyword(statement, "lwmpoint");
    if (p == 0) return false;  // the separator line and anything else that is not a point
    points.push_back(ParsePoint3(statement, p));
    return true;
  });
}

void ParsePolygon3Header(std::string_view text, PolygonHeader& header) {
  ParseHeaderWith(text, "lwmpoly3", "lwmpoly3ex", kHeaderPlaces, header);
}

void WriteFinalPolygon(const PolygonHeader& header, PointBuffer& points,
                       const HeightRange& range, SourceLine& line, Channel output) {
  for (PointEntry& point : points) point.height = ScaleHeight(point.height, range);
  WritePolygonBlock(header, points, range, line, output, places::kFinalWrite);
}

void RunFinalPass(std::string_view input_name, std::string_view output_name, HeightRange& range) {
  OpenForInput(kChannelRead, input_name, places::kOpenTempForFinal);
  ComputeZScale(range);
  // The name was found free; an entry that appeared since is never replaced.
  CreateForOutput(kChannelWrite, output_name, false, places::kCreateOutput);
  SourceLine line;
  PolygonHeader header;
  PointBuffer points;
  while (!AtEndOfFile(kChannelRead, places::kFinalAtEnd)) {
    if (ReadSourceLine(line, kChannelRead, kChannelWrite) == LineKind::WholeLineComment) continue;
    if (FindKeyword(line.text, "lwmpoly3") == 0) {
      FlushSourceLine(line, kChannelWrite);
      continue;
    }
    ParsePolygon3Header(line.text, header);
    points.clear();
    ReadPolygon3Points(kChannelRead, header, points);
    WriteFinalPolygon(header, points, range, line, kChannelWrite);
    FlushSourceLine(line, kChannelWrite);
  }
  ConsoleLine("");
  ConsoleLine("");
  CloseAllChannels(places::kFinalClose);
}

}  // namespace korvante
