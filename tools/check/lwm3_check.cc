// The check of an LWM3 file, as the mode tmp reads it: its height range, then every
// LWM3 polygon as the final pass reads it.
#include "check/checker.h"

#include "output/output.h"

namespace korvante::tiles {

void CheckLwm3File(CheckRun& run) {
  const std::string& source = run.result.source;
  // The t mode reads the file twice: for its height range, then in the final pass.
  const korvante::RunEnd scan_end = RunCheckCode(run, [&] {
    korvante::OpenForInput(korvante::kChannelRead, source, kCheckOpen);
    korvante::HeightRange range;
    korvante::ScanHeightRange(korvante::kChannelRead, range);
  });
  if (RunEnded(scan_end)) {
    Add(run, FindingKind::RunEnds, korvante::LinesRead(korvante::kChannelRead), ProgramEnd(scan_end),
        scan_end.failure);
    return;
  }
  PointLines lwm2;
  std::uint64_t header_line = 0;
  float announced = 0;
  korvante::PointBuffer buffer;
  const korvante::RunEnd end = RunCheckCode(run, [&] {
    korvante::OpenForInput(korvante::kChannelRead, source, kCheckOpen);
    korvante::OpenDiscarding(korvante::kChannelWrite, kCheckDiscard);
    korvante::Lwm3Walk walk;
    const auto other = [&](std::string_view statement, korvante::PaddedLine) {
      if (korvante::ClassifyStatement(statement) == korvante::StatementKind::PolygonHeader) {
        lwm2.Add(korvante::LinesRead(korvante::kChannelRead));
      }
    };
    while (korvante::ReadToPolygon3(korvante::kChannelRead, korvante::kChannelWrite, kCheckAtEnd, walk, other)) {
      header_line = korvante::LinesRead(korvante::kChannelRead);
      announced = walk.header.PointCount;
      CheckCount(run, walk.header.PointCount, header_line);
      buffer.clear();
      korvante::ReadPolygon3Points(korvante::kChannelRead, walk.header, buffer);
      ++run.result.polygons;
      run.result.points += buffer.size();
      header_line = 0;
      walk.line.text.clear();
      walk.line.pendingComment.clear();
    }
  });
  if (RunEnded(end)) {
    if (header_line != 0 && end.failure == korvante::Failure::InputPastEnd) {
      Add(run, FindingKind::ShortPolygon, header_line, ShortPolygon(announced, buffer.size()), end.failure);
    } else {
      Add(run, FindingKind::RunEnds, korvante::LinesRead(korvante::kChannelRead), ProgramEnd(end), end.failure);
    }
  }
  run.result.lines = korvante::LinesRead(korvante::kChannelRead);
  if (run.result.polygons == 0) {
    Add(run, FindingKind::NoLwm3Polygon, 0, "no LWM3 polygon (lwmpoly3): the t mode converts nothing");
  }
  if (lwm2.count > 0) {
    Add(run, FindingKind::Lwm2InLwm3File, lwm2.lines.front(),
        lwm2.Text("LWM2 polygon in an LWM3 file", "LWM2 polygons in an LWM3 file") +
            ": the t mode passes them through unconverted");
  }
}

}  // namespace korvante::tiles
