// The final pass: the temporary file becomes the output file, every LWM3 polygon with
// the run's height range in its header and its heights scaled to 0..255.
#include "output/output.h"

#include <algorithm>
#include <cstring>

#include "lwm/point_lines.h"
#include "output/point_line.h"

namespace korvante {
namespace {

constexpr HeaderPlaces kHeaderPlaces{places::kFinalPolyComma1, places::kFinalPolyComma2,
                                     places::kFinalPolyComma3, places::kFinalPolyLeft,
                                     places::kFinalPolyRest,   places::kFinalCountPiece,
                                     places::kFinalCountNumber};

// The first pass's own point lines that stand next in the block, at most `max`, in one
// loop: each goes out as it came in up to its height (the written shape is the shape
// the point writer makes of the same X and Y), and its scaled height behind; gives how
// many. The bytes up to the height are copied as the kUsualMax that were looked at.
static_assert(usual::kUsualMax <= kPointLineMax);
KORVANTE_NOINLINE std::size_t MakeWrittenLines(Channel input, std::size_t max, const HeightRange& range,
                                               PointLines& lines) {
  const LinesAhead ahead = LinesAheadOf(input);
  const char* const begin = ahead.data();
  const char* p = begin;
  std::size_t left = ahead.size();
  const HeightRange scale = range;  // in a local, so that no store of a line's bytes is one to it
  const std::size_t most = std::min(max, left / kShortestWrittenPointLine);
  char* out = lines.Reserve(most * kPointLineMax);
  std::size_t taken = 0;
  for (; taken < most; ++taken) {
    usual::WrittenFields fields;
    const unsigned n = ReadWrittenPointLine(p, left, fields);
    if (n == 0) break;
    KORVANTE_ASSERT(n >= kShortestWrittenPointLine);  // so that the room reserved holds every line
    std::memcpy(out, p, usual::kUsualMax);
    // The number text's blank stands where the line has the blank before the digits.
    out += fields.h - 1;
    // Where every height scales to 0, the line's own is not read.
    out += NumberTextInto(ScalesToZero(scale) ? 0.0f : ScaleHeight(WrittenHeight(p, fields), scale), out);
    std::memcpy(out, "\r\n", 2);
    out += 2;
    p += n;
    left -= n;
  }
  lines.SetEnd(out);
  TakeLinesAhead(input, static_cast<std::size_t>(p - begin), taken);
  return taken;
}

}  // namespace

void ReadPolygon3Points(Channel input, const PolygonHeader& header, PointBuffer& points) {
  ReadPolygonPoints(input, kChannelWrite, header.PointCount, [&](PaddedLine line) {
    PointXYH point;
    DigitText texts[2];
    // The separator line, and anything else that is not a point, is dropped.
    if (!ParseIfPoint3Statement(line, point, texts)) return false;
    points.push_back(PointEntry{point.Xp, point.Yp, point.height, texts[0], texts[1]});
    return true;
  });
}

void ReadFinalPoints(Channel input, const PolygonHeader& header, const HeightRange& range, PointLines& lines) {
  const auto take_run = [&](std::size_t max) { return MakeWrittenLines(input, max, range, lines); };
  ReadPolygonPoints(input, kChannelWrite, header.PointCount, take_run, [&](PaddedLine line) {
    PointXYH point;
    DigitText texts[2];
    // The separator line, and anything else that is not a point, is dropped.
    if (!ParseIfPoint3Statement(line, point, texts)) return false;
    const PointEntry entry{point.Xp, point.Yp, ScaleHeight(point.height, range), texts[0], texts[1]};
    lines.Took(PointLineInto(entry, lines.Room()));
    return true;
  });
}

void ParsePolygon3Header(std::string_view text, PolygonHeader& header) {
  ParseHeaderWith(text, "lwmpoly3", "lwmpoly3ex", kHeaderPlaces, header);
}

void RunFinalPass(std::string_view input_name, std::string_view output_name, HeightRange& range) {
  OpenForInput(kChannelRead, input_name, places::kOpenTempForFinal);
  ComputeZScale(range);
  // The name was found free; an entry that appeared since is never replaced.
  CreateForOutput(kChannelWrite, output_name, false, places::kCreateOutput);
  Lwm3Walk walk;
  PointLines lines;
  // Every line that is not a polygon's goes to the output as it stands.
  const auto copy = [](std::string_view, PaddedLine line) { FlushLineAsRead(line, kChannelWrite); };
  while (ReadToPolygon3(kChannelRead, kChannelWrite, places::kFinalAtEnd, walk, copy)) {
    lines.clear();
    ReadFinalPoints(kChannelRead, walk.header, range, lines);
    WritePolygonBlock(walk.header, lines, range, walk.line, kChannelWrite, places::kFinalWrite);
    FlushSourceLine(walk.line, kChannelWrite);  // the block's closing empty line
  }
  ConsoleLine("");
  ConsoleLine("");
  CloseAllChannels(places::kFinalClose);
}

}  // namespace korvante
