// The end of a run, the one place where a failure is reported: its line, and at a
// terminal the wait for a key.
#include "run/run.h"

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
  // Every file is closed and the folder free (RunToEnd saw to both): a run that waits
  // here for its key keeps no other run out of the folder.
  if (failed && ConsoleIsTerminal()) {
    ConsoleText("\n");
    ConsoleText("Beliebige Taste zum Fortfahren drücken");
    WaitForKey();
    ConsoleText("\n");
  }
}

}  // namespace korvante
