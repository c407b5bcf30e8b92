// The final pass: the temporary file becomes the output file, every LWM3 polygon with
// the run's height range in its header and its heights scaled to 0..255.
#include "output/output.h"

namespace korvante {
namespace {

constexpr HeaderPlaces kHeaderPlaces{places::kFinalPolyComma1, places::kFinalPolyComma2,
                                     places::kFinalPolyComma3, places::kFinalPolyLeft,
                                     places::kFinalPolyRest,   places::kFinalCountPiece,
                                     places::kFinalCountNumber};

// The polygon's points; with kWriteOnly, X and Y of the first pass's own lines are
// kept as digits alone, as only the writer needs them, and no number is made of them.
template <bool kWriteOnly>
void ReadPoints3(Channel input, const PolygonHeader& header, PointBuffer& points) {
  ReadPolygonPoints(input, kChannelWrite, header.PointCount, [&](PaddedLine line) {
    DigitText texts[2];
    if constexpr (kWriteOnly) {
      if (float height; ReadWrittenPointTexts(line, height, texts)) {
        points.push_back(PointEntry{kNoNumber, kNoNumber, height, texts[0], texts[1]});
        return true;
      }
    }
    PointXYH point;
    // The separator line, and anything else that is not a point, is dropped.
    if (!ParseIfPoint3Statement(line, point, texts)) return false;
    points.push_back(PointEntry{point.Xp, point.Yp, point.height, texts[0], texts[1]});
    return true;
  });
}

}  // namespace

void ReadPolygon3Points(Channel input, const PolygonHeader& header, PointBuffer& points) {
  ReadPoints3<false>(input, header, points);
}

void ReadPolygon3PointsToWrite(Channel input, const PolygonHeader& header, PointBuffer& points) {
  ReadPoints3<true>(input, header, points);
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
  Lwm3Walk walk;
  PointBuffer points;
  // Every line that is not a polygon's goes to the output as it stands.
  const auto copy = [](SourceLine& line) { FlushSourceLine(line, kChannelWrite); };
  while (ReadToPolygon3(kChannelRead, kChannelWrite, places::kFinalAtEnd, walk, copy)) {
    points.clear();
    ReadPolygon3PointsToWrite(kChannelRead, walk.header, points);
    WriteFinalPolygon(walk.header, points, range, walk.line, kChannelWrite);
    FlushSourceLine(walk.line, kChannelWrite);  // the block's closing empty line
  }
  ConsoleLine("");
  ConsoleLine("");
  CloseAllChannels(places::kFinalClose);
}

}  // namespace korvante
