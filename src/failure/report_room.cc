// Room for the error report of a lack of memory: ending a run throws, and a throw needs
// memory of its own, as does the report. A little of it is kept from the run's start and
// let go as the run ends, so that no lack of memory ends the process without its report.
#include "failure/failure.h"

#include <cstdlib>

#include "failure/allocator.h"

namespace korvante {
namespace {

// Far more than a thrown end of a run and the report's line take.
constexpr std::size_t kReportRoom = 16 * 1024;
// The room of the run's thread, looked at once a run (failure/per_thread.h); a thread
// that never keeps any has none to let go.
constinit thread_local void* report_room = nullptr;

}  // namespace

bool KeepReportRoom() {
  // The allocation functions let the room go when memory runs out: a look at their mark
  // makes the linker take their file wherever the room is, and fails the link without it.
  static_cast<void>(kOwnAllocator);
  if (report_room == nullptr) report_room = std::malloc(kReportRoom);
  return report_room != nullptr;
}

void ReleaseReportRoom() {
  std::free(report_room);
  report_room = nullptr;
}

ReportRoom::ReportRoom() : kept_(KeepReportRoom()) {}

ReportRoom::~ReportRoom() { ReleaseReportRoom(); }

}  // namespace korvante
