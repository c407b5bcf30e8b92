// The end of a run, the one place where a failure is reported: its line, every file
// closed, and at a terminal the wait for a key.
#include "run/run.h"

#include "platform/platform.h"

namespace korvante {

void ReportRunEnd(const RunEnd& end) {
  const bool failed = end.failure != Failure::None;
  if (failed) {
    // In pieces, so that a report of a lack of memory takes none.
    ConsoleText("\n");
    ConsoleText(FailureMessage(end.failure));
    ConsoleText(kReportPlaceWords);
    ConsoleLine(PlaceTextOf(end.place).View());
  }
  CloseAllChannelsQuietly();
  // Every file is closed: a run that waits here for its key must not keep other runs
  // out of the folder.
  platform::ReleaseWorkingFolder();
  if (failed && platform::InputIsTerminal() && platform::OutputIsTerminal()) {
    ConsoleText("\n");
    ConsoleText("Beliebige Taste zum Fortfahren drücken");
    platform::WaitForKey();
    ConsoleText("\n");
  }
}

}  // namespace korvante
