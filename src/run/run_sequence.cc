// The program's main line: one conversion per start, the phases one after the other.
#include "run/run.h"

#include <utility>

#include "io/console_words.h"

namespace korvante {

void RunSequence(RunMode mode, const Text& source_name, HeightRange& range) {
  const bool from_source = mode != RunMode::StartFromTmp;
  HeightSource heights;  // none: every height 0
  if (from_source) {
    CellOrigin cell;
    ScanCellId(cell, kChannelRead);
    if (mode == RunMode::ReadDem) heights = OpenHeights(cell);
    OpenForInput(kChannelRead, source_name, places::kReopenSource);
  }
  // From here the run writes into the working folder. Another run there would replace
  // TEMP1.TMP or take the same output name under this one's feet, so the folder is this
  // run's alone until it ends; a run that finds it taken stops before it changes anything.
  HoldWorkingFolder(places::kHoldFolder, places::kHoldInTheWay);
  const Text output_name = ChooseOutputName();
  if (from_source) {
    RunFirstPass(kChannelRead, std::move(heights), range);
    RunFinalPass(kTempFileName, output_name, range);
  } else {
    ScanHeightRange(kChannelRead, range);
    RunFinalPass(source_name, output_name, range);
  }
  ConsoleLine(Text(kClosingLead) + output_name);
}

int RunProgram() {
  StartRun();
  RunEnd end{Failure::OutOfMemory, places::kOutOfMemory, kExitErrorReport};
  // Without room for its own end, a run could not report a lack of memory: it reports
  // one before it starts. The room goes as the run has ended, before its report.
  if (const ReportRoom room; room.Kept()) {
    end = RunToEnd([] {
      HeightRange range;  // set before the banner, for the whole run
      ShowBanner();
      const RunMode mode = ChooseRunMode();
      const Text source_name = OpenSourceFile();
      RunSequence(mode, source_name, range);
    });
  }
  ReportRunEnd(end);
  EndConsole();
  return end.exit_code;
}

}  // namespace korvante
