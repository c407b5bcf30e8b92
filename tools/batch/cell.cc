// One cell of a batch: prepared, korvante run in its folder on its answers, and judged
// by how the run ended. This file holds the run itself and what the three steps share.
#include "batch/cell.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "failure/failure.h"
#include "io/console_words.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// "2027-01-05T03:36:10Z": the UTC time of day to the second, as ISO 8601 writes it.
std::string UtcText(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(at);
  const sys_days day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

CellWork::CellWork(const CellJob& cell_job, const Cell& cell)
    : job(cell_job),
      start(std::chrono::steady_clock::now()),
      start_utc(UtcText(std::chrono::system_clock::now())),
      source(PathOf(cell.source)),
      folder(cell_job.out_dir / PathOf(cell.folder)) {
  record.source = cell.source;
  record.folder = cell.folder;
}

CellWork::~CellWork() {
  korvante::platform::LetGoOfKorvanteFolder(run_hold);
  korvante::platform::LetGoOfFolder(cell_hold);
}

EndedCell Finish(CellWork& work, CellOutcome outcome, std::string reason) {
  CellRecord& record = work.record;
  record.state = RowOf(outcome).state;
  // A stopped cell's korvante did not end itself, or never ran.
  if (record.state == CellState::Stopped) record.exit_code.reset();
  record.reason = std::move(reason);
  record.seconds = SecondsSince(work.start);
  record.start = work.start_utc;
  return EndedCell{outcome, std::move(record), {}, {}};
}

std::string HoldInTheWay(const fs::path& folder, std::string_view lock_file) {
  return "the folder " + Shown(folder) + " cannot be held: " + std::string(lock_file) +
         " in it stands in the way (not a plain file this user may open)";
}

std::vector<std::string> LogLines(const fs::path& log, korvante::Failure* failure) {
  std::vector<std::string> lines;
  FileLines in(Shown(log));
  std::string line;
  while (in.Next(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (failure != nullptr) *failure = in.failure();
  return lines;
}

std::string LastLine(const std::vector<std::string>& lines) {
  for (auto at = lines.rbegin(); at != lines.rend(); ++at) {
    if (!at->empty()) return *at;
  }
  return {};
}

std::string ClosingOutput(const std::vector<std::string>& lines) {
  const std::string last = LastLine(lines);
  return last.starts_with(korvante::kClosingLead) ? last.substr(korvante::kClosingLead.size()) : std::string();
}

std::optional<EndedCell> RunChild(CellWork& work, RunningSlot& slot, ChildRun& run) {
  const korvante::platform::ChildStart start{work.job.program, Shown(work.folder), Shown(work.folder / kAnswers),
                                             Shown(work.folder / kLog)};
  korvante::platform::Child child;
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.ending) return Finish(work, CellOutcome::NotRunStopped, "not run: the batch was stopped");
  }
  // Started without the slot's lock: the start waits for the child's exec, and the batch
  // that ends its cells meanwhile must not wait for it.
  std::string why;
  // The child takes korvante's hold itself; a run that takes it in between refuses it.
  korvante::platform::LetGoOfKorvanteFolder(work.run_hold);
  if (!korvante::platform::StartChild(start, child, why)) {
    return Finish(work, CellOutcome::Failed, "korvante cannot be started" + (why.empty() ? std::string() : ": " + why));
  }
  bool end_now = false;
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.child = child;
    end_now = slot.ending;
  }
  // The batch was told to end its cells while this one started: it ends here.
  if (end_now) korvante::platform::StopChild(child);
  run.end = korvante::platform::WaitChild(child);
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.child = korvante::platform::Child{};
    run.ended_by_batch = slot.ending;
  }
  korvante::platform::ForgetChild(child);
  return std::nullopt;
}

EndedCell RunCell(const CellJob& job, const Cell& cell, RunningSlot& slot) {
  CellWork work(job, cell);
  if (std::optional<EndedCell> ended = PrepareCell(work)) return std::move(*ended);
  ChildRun run;
  if (std::optional<EndedCell> ended = RunChild(work, slot, run)) return std::move(*ended);
  EndedCell ended = JudgeRun(work, run);
  if (ended.outcome == CellOutcome::Done && !work.again.empty()) {
    ended.outcome = CellOutcome::Again;
    ended.again = std::move(work.again);
  }
  return ended;
}

}  // namespace korvante::tiles
