// One cell of a batch in its three steps: prepared (cell_prepare.cc), its korvante run
// (cell.cc), and judged by how the run ended (cell_judge.cc). For the batch's files only.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "failure/failure.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace korvante::tiles {

// The names in a cell's folder: the copy under a name the dialogue takes (8+3), the
// answers korvante reads, and its console.
inline constexpr const char* kSourceCopy = "SOURCE.ASM";
inline constexpr const char* kAnswers = "ANSWERS.TXT";
inline constexpr const char* kLog = "korvante.log";
// The check's findings on the copy; korvante.log stays korvante's console alone.
inline constexpr const char* kCheckLog = "check.log";

// A cell from its start to its end: its names, the record it fills, and its folder's
// holds, let go of when the cell ends (korvante's first, then the batch's own).
struct CellWork {
  CellWork(const CellJob& job, const Cell& cell);
  ~CellWork();
  CellWork(const CellWork&) = delete;
  CellWork& operator=(const CellWork&) = delete;

  const CellJob& job;
  std::chrono::steady_clock::time_point start;
  std::string start_utc;  // the same moment as the record tells it
  std::filesystem::path source;
  std::filesystem::path folder;
  CellRecord record;
  std::string again;                            // a done cell run again: why
  korvante::platform::FolderHold cell_hold;     // the batch's own, for the whole cell
  korvante::platform::KorvanteHold run_hold;    // korvante's, until the child takes it
};

// The cell's end as `outcome`: its state by kOutcomes, its reason and its time.
EndedCell Finish(CellWork& work, CellOutcome outcome, std::string reason = {});

// A cell whose folder no hold can keep: an entry that is not a plain lock file has the
// lock's name, and the folder cannot be locked itself.
std::string HoldInTheWay(const std::filesystem::path& folder, std::string_view lock_file);

// The lines of korvante's console in its log; `failure` tells why they could not all be
// read.
std::vector<std::string> LogLines(const std::filesystem::path& log, korvante::Failure* failure = nullptr);

// The last line that is not empty; empty when there is none.
std::string LastLine(const std::vector<std::string>& lines);

// The output named by a normal end's last line; empty for any other end.
std::string ClosingOutput(const std::vector<std::string>& lines);

// The cell up to korvante's start: the record's word on it, its folder and holds, an
// earlier run set aside, the copy, the answers and the check. The cell's end where it
// ends there; none when korvante is to run.
std::optional<EndedCell> PrepareCell(CellWork& work);

// How the child ended, and whether the batch ended it.
struct ChildRun {
  korvante::platform::ChildEnd end;
  bool ended_by_batch = false;
};

// korvante started in the cell's folder and waited for, its child kept in `slot`
// meanwhile. The cell's end where it was not started; none when it ran.
std::optional<EndedCell> RunChild(CellWork& work, RunningSlot& slot, ChildRun& run);

// The cell's end from the run's end, its log and its output.
EndedCell JudgeRun(CellWork& work, const ChildRun& run);

}  // namespace korvante::tiles
