// The pre-flight of a batch's cell: the check of its copy in the cell's folder, so that
// a source that would fail or convert wrongly is told before korvante is started on it.
#include "batch/batch.h"

#include <new>

#include "check/check.h"
#include "platform/platform.h"
#include "program/program.h"
#include "io/io.h"

namespace korvante::tiles {

namespace {

// Every finding of the check, one line each, and its summary line: the cell's check.log.
// Why it cannot be written, in plain words; empty when it was.
std::string WriteCheckLog(const std::filesystem::path& log, const CheckResult& result) {
  std::string text;
  for (const Finding& finding : result.findings) text += FindingLine(result.source, finding) + "\n";
  text += SummaryLine(result) + "\n";
  const korvante::platform::Opened opened = korvante::platform::CreateNew(Shown(log));
  korvante::Failure failure = opened.failure;
  if (failure == korvante::Failure::None) {
    failure = korvante::platform::WriteAll(opened.handle, text.data(), text.size());
    const korvante::Failure closed = korvante::platform::Close(opened.handle);
    if (failure == korvante::Failure::None) failure = closed;
  }
  if (failure == korvante::Failure::None) return {};
  return "cannot write " + Shown(log) + ": " + std::string(FailureMeaning(failure));
}

Preflight OutOfMemory() {
  Preflight preflight;
  preflight.out_of_memory = true;
  return preflight;
}

}  // namespace

Preflight PreflightFinding(const std::filesystem::path& copy, const std::string& source,
                           const std::filesystem::path& log, const BatchOptions& options,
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
    return OutOfMemory();
  }
  if (result.out_of_memory) return OutOfMemory();
  Preflight preflight;
  preflight.polygons = result.polygons;
  preflight.points = result.points;
  if (result.sampled) {
    if (result.min_height) preflight.min_height = static_cast<double>(*result.min_height);
    if (result.max_height) preflight.max_height = static_cast<double>(*result.max_height);
    preflight.voids = result.voids;
  }
  result.source = source;
  preflight.log_failure = WriteCheckLog(log, result);
  // Warnings leave a run that ends well: only an error keeps the cell from running.
  for (const Finding& finding : result.findings) {
    if (finding.severity != Severity::Error) continue;
    preflight.finding = "the check found" + (finding.line > 0 ? " on line " + std::to_string(finding.line) : std::string()) +
                        ": " + finding.text;
    // The cause it shares with other cells is that of the reason it is told by.
    preflight.png = finding.kind == FindingKind::PngPicture;
    preflight.tile_missing = finding.kind == FindingKind::TileMissing;
    break;
  }
  return preflight;
}

}  // namespace korvante::tiles
