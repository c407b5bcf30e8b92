// A cell's end judged from its korvante run: how the child ended, the console it left
// in its log (the output it named, the tile it missed, its error report) and its output.
#include <string>
#include <vector>

#include "batch/cell.h"
#include "common/checksum.h"
#include "failure/failure.h"
#include "io/console_words.h"
#include "program/program.h"
#include "run/run.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// True when the log's last line is korvante's error report from `place`.
bool ReportedAt(const std::string& last, korvante::Place place) {
  const std::string tail = std::string(korvante::kReportPlaceWords) + std::string(korvante::PlaceTextOf(place).View());
  return last.ends_with(tail);
}

// "the tile N47E011B.DEM was not found in DIR", from the name the program built: its
// tile folder with a separator, then the tile's own name.
std::string TileNotFound(const std::string& built) {
  const std::size_t separator = built.find_last_of("\\/");
  if (separator == std::string::npos) return "the tile " + built + " was not found";
  const std::string folder = separator == 0 ? built.substr(0, 1) : built.substr(0, separator);
  return "the tile " + built.substr(separator + 1) + " was not found in " + folder;
}

// The tile korvante did not find. One not found in its default folder is looked for
// again in the folder it is then told: missing is only a tile not found after the last
// folder it took.
std::string MissingTile(const std::vector<std::string>& lines) {
  std::string missing_tile;
  for (const std::string& line : lines) {
    using korvante::kTileLead, korvante::kTileNotFoundTail;
    if (line.starts_with(kTileLead) && line.ends_with(kTileNotFoundTail)) {
      missing_tile = line.substr(kTileLead.size(), line.size() - kTileLead.size() - kTileNotFoundTail.size());
    } else if (line.starts_with(korvante::kTileFolderTaken)) {
      missing_tile.clear();
    }
  }
  return missing_tile;
}

// The reason a run failed, from its exit code and the console it left in its log: the
// tile it did not find, the output names all taken, or the error report and what its
// message means by the program's own table.
std::string ReasonOfRun(int exit_code, const std::vector<std::string>& lines, FailureCause& cause) {
  const std::string missing_tile = MissingTile(lines);
  const auto not_found = [&] {
    const std::size_t separator = missing_tile.find_last_of("\\/");
    cause = {FailureGroup::MissingTile, missing_tile.substr(separator == std::string::npos ? 0 : separator + 1)};
    return TileNotFound(missing_tile);
  };
  const std::string last = LastLine(lines);
  if (exit_code == korvante::kExitErrorReport) {
    const std::size_t place = last.find(korvante::kReportPlaceWords);
    const std::string message = place == std::string::npos ? last : last.substr(0, place);
    if (!missing_tile.empty() &&
        message == korvante::FailureMessage(korvante::Failure::InputPastEnd)) {
      // The dialogue asked for the tile folder again, and the answers had run out.
      return not_found();
    }
    for (std::size_t kind = 1; kind < korvante::kFailureMessages.size(); ++kind) {
      const auto failure = static_cast<korvante::Failure>(kind);
      if (korvante::FailureMessage(failure) == message) {
        return "the run stopped with \"" + message + "\": " + std::string(FailureMeaning(failure));
      }
    }
    return "the run stopped with an error report: " + last;
  }
  if (exit_code == korvante::kExitMissingData) {
    if (!missing_tile.empty()) return not_found();
    if (last == korvante::kNamesTaken) {
      return "all " + std::to_string(korvante::kLastOutputCounter + 1) + " output names (" +
             korvante::OutputName(0) + " to " + korvante::OutputName(korvante::kLastOutputCounter) +
             ") are taken in the folder";
    }
    if (!last.empty()) return last;
  }
  std::string reason = "korvante ended with exit code " + std::to_string(exit_code);
  if (!last.empty()) reason += ": " + last;
  return reason;
}

}  // namespace

EndedCell JudgeRun(CellWork& work, const ChildRun& run) {
  CellRecord& record = work.record;
  const korvante::platform::ChildEnd& end = run.end;
  korvante::Failure log_failure = korvante::Failure::None;
  const std::vector<std::string> lines = LogLines(work.folder / kLog, &log_failure);
  if (log_failure != korvante::Failure::None && !run.ended_by_batch) {
    return Finish(work, CellOutcome::Failed, "korvante's log " + Shown(work.folder / kLog) + " cannot be read: " +
                                                 std::string(FailureMeaning(log_failure)));
  }
  const std::string output = ClosingOutput(lines);
  if (end.signal == 0 && end.exit_code >= 0) record.exit_code = end.exit_code;
  if (end.signal == 0 && end.exit_code == korvante::kExitNormal && !output.empty()) {
    korvante::Failure unread = korvante::Failure::None;
    const fs::path made = work.folder / PathOf(output);
    if (!FileChecksum(made, record.output_size, record.output_crc32, &unread)) {
      return Finish(work, CellOutcome::Failed,
                    "the output " + Shown(made) + " cannot be read: " + std::string(FailureMeaning(unread)));
    }
    record.output = output;
    return Finish(work, CellOutcome::Done);
  }
  if (run.ended_by_batch) return Finish(work, CellOutcome::Stopped, "ended when the batch was stopped");
  if (end.signal != 0) return Finish(work, CellOutcome::Failed, "korvante was ended by signal " + std::to_string(end.signal));
  if (end.exit_code == korvante::kExitErrorReport) {
    const std::string last = LastLine(lines);
    if (ReportedAt(last, korvante::places::kHoldFolder)) {
      return Finish(work, CellOutcome::NotRunHeld, "not run: a korvante run holds the folder");
    }
    if (ReportedAt(last, korvante::places::kHoldInTheWay)) {
      return Finish(work, CellOutcome::Failed, HoldInTheWay(work.folder, korvante::platform::kFolderLockName));
    }
  }
  if (end.exit_code == korvante::kExitNormal) return Finish(work, CellOutcome::Failed, "korvante ended without naming its output");
  FailureCause cause;
  std::string reason = ReasonOfRun(end.exit_code, lines, cause);
  EndedCell ended = Finish(work, CellOutcome::Failed, std::move(reason));
  ended.cause = std::move(cause);
  return ended;
}

}  // namespace korvante::tiles
