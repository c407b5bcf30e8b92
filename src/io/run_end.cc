// A run from its start to its end: the one place where the end of a run is caught, the
// files settled and closed, the job lanes waited for and the working folder let go by the
// run that took it.
#include <new>
#include <string>

#include "io/console_words.h"
#include "io/io.h"
#include "platform/platform.h"

namespace korvante {
namespace {

// The calling thread's run asked for the working folder, and so lets go of it at its end;
// a run on another thread (the tile tool's checks) leaves the folder to the run that took
// it. Looked at once a run (failure/per_thread.h).
constinit thread_local bool asked_for_folder = false;

// What every end leaves behind: nothing open, nothing under way, the folder free.
void CloseEverything() {
  CloseAllChannelsQuietly();
  platform::WaitForJobs();
  if (asked_for_folder) {
    platform::ReleaseWorkingFolder();
    asked_for_folder = false;
  }
}

}  // namespace

void StartRun() {
  CloseEverything();
  platform::ConsoleStart();
}

void HoldWorkingFolder(Place taken, Place in_the_way) {
  SettleWrites();
  // Before the call: whatever part of the hold it takes, this run lets go of.
  asked_for_folder = true;
  switch (platform::HoldWorkingFolder()) {
    case platform::FolderHoldResult::Held: return;
    case platform::FolderHoldResult::Taken: FatalError(Failure::FileAlreadyOpen, taken);
    case platform::FolderHoldResult::InTheWay:
      // Unheld, another run could mix its files with this one's: it stops as if held.
      ConsoleLine(Text(kTileLead) + Text(platform::kFolderLockName) + " - stands in the way of the folder's hold !!!");
      FatalError(Failure::FileAlreadyOpen, in_the_way);
  }
}

RunEnd RunToEndOf(RunStep step, void* context) {
  RunEnd end;
  try {
    step(context);
  } catch (const RunEnd& ended) {
    end = ended;
  } catch (const std::bad_alloc&) {
    end = RunEnd{Failure::OutOfMemory, places::kOutOfMemory, kExitErrorReport};
  } catch (...) {
    // Not an end of the run (a caller's own exception): it goes on, the files closed.
    CloseEverything();
    throw;
  }
  // A block still being written when the run ended came before the end, and so does its
  // failure.
  try {
    SettleWrites();
  } catch (const RunEnd& earlier) {
    end = earlier;
  }
  CloseEverything();
  return end;
}

}  // namespace korvante
