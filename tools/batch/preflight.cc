// The pre-flight of a batch's cell: the check of its copy in the cell's folder, so that
// a source that would fail or convert wrongly is told before korvante is started on it.
#include "batch/batch.h"

#include <new>

#include "check/check.h"
#include "io/io.h"

namespace korvante::tiles {

Preflight PreflightFinding(const std::filesystem::path& copy, const BatchOptions& options,
                           std::optional<PlainCounts> plain) {
  CheckOptions check;
  check.mode = options.nodem ? CheckMode::NoDem : CheckMode::ReadDem;
  // Without a tile folder korvante reads its default one, and the run tells what it missed.
  check.tiles = options.tiles.value_or(std::string());
  check.work_folder = Shown(copy.parent_path());
  check.plain = plain;
  // Each worker checks on channels and lanes of its own, while others check or wait.
  CheckResult result;
  try {
    const korvante::ThreadChannels own;
    result = CheckSource(Shown(copy), check);
  } catch (const std::bad_alloc&) {
    return Preflight{{}, true};
  }
  if (result.out_of_memory) return Preflight{{}, true};
  // Warnings leave a run that ends well: only an error keeps the cell from running.
  for (const Finding& finding : result.findings) {
    if (finding.severity != Severity::Error) continue;
    return Preflight{"the check found" + (finding.line > 0 ? " on line " + std::to_string(finding.line) : std::string()) +
                         ": " + finding.text,
                     false};
  }
  return {};
}

}  // namespace korvante::tiles
