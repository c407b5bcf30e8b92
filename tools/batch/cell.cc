// One cell of a batch: its folder made (earlier runs' files set aside, never replaced),
// the source copied in, the pre-flight check, korvante run there on its answers, and
// the reason in plain words when it failed.
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "batch/batch.h"
#include "check/quick_look.h"
#include "common/checksum.h"
#include "failure/failure.h"
#include "io/console_words.h"
#include "platform/platform.h"
#include "program/program.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// The names in a cell's folder: the copy under a name the dialogue takes (8+3), the
// answers korvante reads, and its console.
constexpr const char* kSourceCopy = "SOURCE.ASM";
constexpr const char* kAnswers = "ANSWERS.TXT";
constexpr const char* kLog = "korvante.log";
constexpr const char* kEarlier = "earlier";
// The batch's own hold of a cell's folder, beside the one korvante takes while it runs:
// kept for the whole cell, so that two batches never meet in one folder.
constexpr const char* kCellLock = ".korvante-batch.lock";

std::string SystemWords(const std::error_code& error) { return error.message(); }

// A cell whose folder no hold can keep: an entry that is not a plain lock file has the
// lock's name, and the folder cannot be locked itself.
std::string HoldInTheWay(const fs::path& folder, std::string_view lock_file) {
  return "the folder " + Shown(folder) + " cannot be held: " + std::string(lock_file) +
         " in it stands in the way (not a plain file this user may open)";
}

// True when the log's last line is korvante's error report from `place`.
bool ReportedAt(const std::string& last, korvante::Place place) {
  const std::string tail = std::string(korvante::kReportPlaceWords) + std::string(korvante::PlaceTextOf(place).View());
  return last.ends_with(tail);
}

// A name korvante gives its output: OUTPUT.ASM, OUTPUT1.ASM .. OUTPUT98.ASM.
bool IsOutputName(const std::string& name) {
  if (name.size() < 10 || !name.starts_with("OUTPUT") || !name.ends_with(".ASM")) return false;
  const std::string digits = name.substr(6, name.size() - 10);
  if (digits.empty()) return true;
  if (digits.size() > 2 || digits[0] == '0') return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsRunFile(const std::string& name) {
  return name == kLog || name == "TEMP1.TMP" || IsOutputName(name);
}

// An earlier run's files go into earlier/N (the first free N), so that the new run
// starts in a folder as a single run would and nothing of the old one is lost. Without
// any file of a run there, the batch's own copies are simply made again.
std::string SetEarlierAside(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> moving;
  bool run_files = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = Shown(entry.path().filename());
    if (IsRunFile(name)) run_files = true;
    if (IsRunFile(name) || name == kSourceCopy || name == kAnswers) moving.push_back(entry.path());
  }
  if (error) return "the folder " + Shown(folder) + " cannot be read: " + SystemWords(error);
  if (!run_files) {
    for (const fs::path& path : moving) {
      if (!fs::remove(path, error)) return "cannot remove " + Shown(path) + ": " + SystemWords(error);
    }
    return {};
  }
  fs::path aside;
  for (int number = 1;; ++number) {
    aside = folder / kEarlier / std::to_string(number);
    if (!fs::exists(fs::symlink_status(aside, error))) break;
  }
  if (const korvante::Failure made = platform::MakeFolders(Shown(aside)); made != korvante::Failure::None) {
    return "the folder " + Shown(aside) + " cannot be made: " + std::string(FailureMeaning(made));
  }
  for (const fs::path& path : moving) {
    fs::rename(path, aside / path.filename(), error);
    if (error) return "cannot move " + Shown(path) + " into " + Shown(aside) + ": " + SystemWords(error);
  }
  return {};
}

// Copies the source into the folder in one pass over its bytes: each block is written
// to the copy, added to the checksum and, where `look` is given, to the check's quick
// look, so that what korvante reads is what is recorded and looked at.
std::string CopySource(const fs::path& source, const fs::path& copy, CellRecord& record, QuickLook* look) {
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (!fs::exists(status)) return "the source cannot be read: no such file";
  if (!fs::is_regular_file(status)) return "the source cannot be read: not a file";
  const platform::Opened from = platform::OpenExisting(Shown(source));
  if (from.failure != korvante::Failure::None) {
    return "the source cannot be read: " + std::string(FailureMeaning(from.failure));
  }
  // The copy's earlier namesake was set aside: an entry there now is not the batch's.
  const platform::Opened to = platform::CreateNew(Shown(copy));
  if (to.failure != korvante::Failure::None) {
    platform::Close(from.handle);
    return "the source cannot be copied to " + Shown(copy) + ": " + std::string(FailureMeaning(to.failure));
  }
  std::unique_ptr<char[]> own;
  if (look == nullptr) own.reset(new char[QuickLook::kBlock]);
  Checksum checksum;
  std::string why;
  for (;;) {
    char* const block = look != nullptr ? look->Room().data() : own.get();
    korvante::Failure failure = korvante::Failure::None;
    const long long got = platform::ReadSome(from.handle, block, QuickLook::kBlock, failure);
    if (got < 0) why = "the source cannot be read: " + std::string(FailureMeaning(failure));
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got);
    failure = platform::WriteAll(to.handle, block, count);
    if (failure != korvante::Failure::None) {
      why = "the source cannot be copied to " + Shown(copy) + ": " + std::string(FailureMeaning(failure));
      break;
    }
    checksum.Add(std::span<const char>(block, count));
    if (look != nullptr) look->Took(count);
  }
  platform::Close(from.handle);
  const korvante::Failure closed = platform::Close(to.handle);
  if (why.empty() && closed != korvante::Failure::None) {
    why = "the source cannot be copied to " + Shown(copy) + ": " + std::string(FailureMeaning(closed));
  }
  if (!why.empty()) {
    // A part of a copy is no copy: korvante is never started on it.
    platform::RemoveEntry(Shown(copy));
    return why;
  }
  record.size = checksum.size();
  record.crc32 = checksum.Text();
  return {};
}

std::string Answers(const CellJob& job) {
  if (job.options->nodem) return std::string("2\n") + kSourceCopy + "\n";
  std::string answers = std::string("\n") + kSourceCopy + "\n";
  // Asked for only when the first tile is not in korvante's default folder.
  if (!job.tile_answer.empty()) answers += "\"" + job.tile_answer + "\"\n";
  return answers;
}

// The lines of korvante's console in its log; `failure` tells why they could not all be
// read.
std::vector<std::string> LogLines(const fs::path& log, korvante::Failure* failure = nullptr) {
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

// The answers korvante reads, in a file of their own; the earlier one was set aside.
std::string WriteAnswers(const fs::path& file, const std::string& answers) {
  const platform::Opened opened = platform::CreateNew(Shown(file));
  korvante::Failure failure = opened.failure;
  if (failure == korvante::Failure::None) {
    failure = platform::WriteAll(opened.handle, answers.data(), answers.size());
    const korvante::Failure closed = platform::Close(opened.handle);
    if (failure == korvante::Failure::None) failure = closed;
    if (failure != korvante::Failure::None) platform::RemoveEntry(Shown(file));
  }
  if (failure == korvante::Failure::None) return {};
  return "cannot write " + Shown(file) + ": " + std::string(FailureMeaning(failure));
}

std::string LastLine(const std::vector<std::string>& lines) {
  for (auto at = lines.rbegin(); at != lines.rend(); ++at) {
    if (!at->empty()) return *at;
  }
  return {};
}

// The output named by a normal end's last line; empty for any other end.
std::string ClosingOutput(const std::vector<std::string>& lines) {
  const std::string last = LastLine(lines);
  return last.starts_with(korvante::kClosingLead) ? last.substr(korvante::kClosingLead.size()) : std::string();
}

// "the tile N47E011B.DEM was not found in DIR", from the name the program built: its
// tile folder with a separator, then the tile's own name.
std::string TileNotFound(const std::string& built) {
  const std::size_t separator = built.find_last_of("\\/");
  if (separator == std::string::npos) return "the tile " + built + " was not found";
  const std::string folder = separator == 0 ? built.substr(0, 1) : built.substr(0, separator);
  return "the tile " + built.substr(separator + 1) + " was not found in " + folder;
}

// The reason a run failed, from its exit code and the console it left in its log: the
// tile it did not find, the output names all taken, or the error report and what its
// message means by the program's own table.
std::string ReasonOfRun(int exit_code, const std::vector<std::string>& lines) {
  // A tile not found in korvante's default folder is looked for again in the folder
  // it is then told: missing is only a tile not found after the last folder it took.
  std::string missing_tile;
  for (const std::string& line : lines) {
    using korvante::kTileLead, korvante::kTileNotFoundTail;
    if (line.starts_with(kTileLead) && line.ends_with(kTileNotFoundTail)) {
      missing_tile = line.substr(kTileLead.size(), line.size() - kTileLead.size() - kTileNotFoundTail.size());
    } else if (line.starts_with(korvante::kTileFolderTaken)) {
      missing_tile.clear();
    }
  }
  const std::string last = LastLine(lines);
  if (exit_code == korvante::kExitErrorReport) {
    const std::size_t place = last.find(korvante::kReportPlaceWords);
    const std::string message = place == std::string::npos ? last : last.substr(0, place);
    if (!missing_tile.empty() &&
        message == korvante::FailureMessage(korvante::Failure::InputPastEnd)) {
      // The dialogue asked for the tile folder again, and the answers had run out.
      return TileNotFound(missing_tile);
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
    if (!missing_tile.empty()) return TileNotFound(missing_tile);
    if (last == korvante::kNamesTaken)
      return "all 99 output names (OUTPUT.ASM to OUTPUT98.ASM) are taken in the folder";
    if (!last.empty()) return last;
  }
  std::string reason = "korvante ended with exit code " + std::to_string(exit_code);
  if (!last.empty()) reason += ": " + last;
  return reason;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A run that ended normally after its batch was stopped, before its line was written:
// its log's last line names its output, its copy is the source as it is now, and its
// answers are this batch's (the same mode and tile folder).
bool FinishedUnrecorded(const CellJob& job, const fs::path& source, const fs::path& folder, CellRecord& record) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  {
    // Lines as korvante reads them: a last line without its line end is a line too.
    FileLines in(Shown(folder / kAnswers));
    std::string answers;
    for (std::string line; in.Next(line);) answers += line + "\n";
    if (in.failure() != korvante::Failure::None || answers != Answers(job)) return false;
  }
  const std::string output = ClosingOutput(LogLines(folder / kLog));
  if (output.empty() || !IsOutputName(output)) return false;
  std::uint64_t size = 0;
  std::string crc;
  std::uint64_t copy_size = 0;
  std::string copy_crc;
  if (!FileChecksum(source, size, crc) || !FileChecksum(folder / kSourceCopy, copy_size, copy_crc) ||
      size != copy_size || crc != copy_crc) {
    return false;
  }
  CellRecord done = record;
  if (!FileChecksum(folder / PathOf(output), done.output_size, done.output_crc32)) return false;
  // Its inputs were not recorded: they are taken as they are now only where none of
  // them was written since the copy was made, before that run started.
  done.inputs = InputsOfCopy(job, folder / kSourceCopy);
  if (!done.inputs || !InputsUnchangedSince(job, *done.inputs, folder / kSourceCopy)) return false;
  done.size = size;
  done.crc32 = crc;
  done.state = CellState::Done;
  done.exit_code = 0;
  done.output = output;
  record = done;
  return true;
}

}  // namespace

CellOutcome RunCell(const CellJob& job, const Cell& cell, RunningSlot& slot) {
  const auto start = std::chrono::steady_clock::now();
  CellOutcome outcome;
  CellRecord& record = outcome.record;
  record.source = cell.source;
  record.folder = cell.folder;
  const fs::path source = PathOf(cell.source);
  const fs::path folder = job.out_dir / PathOf(cell.folder);
  const auto fail = [&](std::string reason) {
    record.state = CellState::Failed;
    record.reason = std::move(reason);
    record.seconds = SecondsSince(start);
    return outcome;
  };

  if (!job.options->force) {
    auto earlier = job.earlier->find(cell.source);
    const bool recorded = earlier != job.earlier->end() && earlier->second.folder == cell.folder;
    // Only a run the record never heard of is taken as it stands; a done cell whose
    // source, inputs or output changed since runs again, its files set aside.
    const bool recorded_done = recorded && earlier->second.state == CellState::Done;
    if (recorded_done) {
      outcome.again = WhyConvertAgain(job, earlier->second, source, folder);
      if (outcome.again.empty()) {
        outcome.record = earlier->second;
        outcome.skipped = true;
        return outcome;
      }
    }
    if (!recorded_done && FinishedUnrecorded(job, source, folder, record)) {
      outcome.adopted = true;
      record.seconds = SecondsSince(start);
      return outcome;
    }
  }

  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return fail("the folder " + Shown(folder) + " cannot be made: a file of that name is there");
  }
  if (const korvante::Failure made = platform::MakeFolders(Shown(folder)); made != korvante::Failure::None) {
    return fail("the folder " + Shown(folder) + " cannot be made: " + std::string(FailureMeaning(made)));
  }
  // Another batch at the same cells (one started twice, shards that overlap) leaves a
  // cell alone while one of them prepares and converts it.
  const auto not_run = [&](std::string reason) {
    record.state = CellState::Stopped;
    record.exit_code.reset();
    record.reason = std::move(reason);
    record.seconds = SecondsSince(start);
    return outcome;
  };
  korvante::platform::FolderHold cell_hold;
  switch (korvante::platform::HoldFolder(Shown(folder), kCellLock, cell_hold)) {
    case korvante::platform::FolderHoldResult::Held: break;
    case korvante::platform::FolderHoldResult::Taken:
      outcome.elsewhere = true;
      return not_run("not run: another batch is converting it");
    case korvante::platform::FolderHoldResult::InTheWay: return fail(HoldInTheWay(folder, kCellLock));
  }
  struct LetGo {
    korvante::platform::FolderHold& hold;
    ~LetGo() { korvante::platform::LetGoOfFolder(hold); }
  } let_go{cell_hold};
  // korvante's own hold while the batch moves and makes files there: a run started by
  // hand in the folder keeps its files, and none starts in it until the child does.
  korvante::platform::KorvanteHold run_hold;
  switch (korvante::platform::HoldKorvanteFolder(Shown(folder), run_hold)) {
    case korvante::platform::FolderHoldResult::Held: break;
    case korvante::platform::FolderHoldResult::Taken:
      outcome.held = true;
      return not_run("not run: a korvante run holds the folder");
    case korvante::platform::FolderHoldResult::InTheWay:
      return fail(HoldInTheWay(folder, korvante::platform::kFolderLockName));
  }
  struct LetGoOfRun {
    korvante::platform::KorvanteHold& hold;
    ~LetGoOfRun() { korvante::platform::LetGoOfKorvanteFolder(hold); }
  } let_go_of_run{run_hold};
  if (std::string why = SetEarlierAside(folder); !why.empty()) return fail(why);
  const fs::path copy = folder / kSourceCopy;
  // A NoDem batch's check is the quick look, taken while the source is copied; only a
  // source it gives up on is read again by the whole check.
  std::optional<QuickLook> look;
  if (job.options->check && job.options->nodem) look.emplace();
  if (std::string why = CopySource(source, copy, record, look ? &*look : nullptr); !why.empty()) return fail(why);
  if (std::string why = WriteAnswers(folder / kAnswers, Answers(job)); !why.empty()) return fail(why);
  if (job.options->check) {
    Preflight preflight = PreflightFinding(copy, *job.options, look ? look->End() : std::nullopt);
    if (preflight.out_of_memory) {
      // The batch's own shortage says nothing of the source: the next batch takes the cell.
      return not_run("not run: the batch ran out of memory while checking");
    }
    if (!preflight.finding.empty()) return fail(std::move(preflight.finding));
  }

  // Taken before the run starts: a tile changed while it runs is then seen next time.
  record.inputs = InputsOfCopy(job, copy);
  korvante::platform::ChildStart start_child{job.program, Shown(folder), Shown(folder / kAnswers),
                                            Shown(folder / kLog)};
  korvante::platform::Child child;
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    if (slot.ending) {
      record.state = CellState::Stopped;
      record.reason = "not run: the batch was stopped";
      return outcome;
    }
  }
  // Started without the slot's lock: the start waits for the child's exec, and the batch
  // that ends its cells meanwhile must not wait for it.
  std::string why;
  // The child takes korvante's hold itself; a run that takes it in between refuses it.
  korvante::platform::LetGoOfKorvanteFolder(run_hold);
  if (!korvante::platform::StartChild(start_child, child, why)) {
    return fail("korvante cannot be started" + (why.empty() ? std::string() : ": " + why));
  }
  bool end_now = false;
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.child = child;
    end_now = slot.ending;
  }
  // The batch was told to end its cells while this one started: it ends here.
  if (end_now) korvante::platform::StopChild(child);
  const korvante::platform::ChildEnd end = korvante::platform::WaitChild(child);
  bool ended_by_batch = false;
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.child = korvante::platform::Child{};
    ended_by_batch = slot.ending;
  }
  korvante::platform::ForgetChild(child);
  record.seconds = SecondsSince(start);

  korvante::Failure log_failure = korvante::Failure::None;
  const std::vector<std::string> lines = LogLines(folder / kLog, &log_failure);
  if (log_failure != korvante::Failure::None && !ended_by_batch) {
    return fail("korvante's log " + Shown(folder / kLog) + " cannot be read: " +
                std::string(FailureMeaning(log_failure)));
  }
  const std::string output = ClosingOutput(lines);
  if (end.signal == 0 && end.exit_code >= 0) record.exit_code = end.exit_code;
  if (end.signal == 0 && end.exit_code == korvante::kExitNormal && !output.empty()) {
    korvante::Failure unread = korvante::Failure::None;
    if (!FileChecksum(folder / PathOf(output), record.output_size, record.output_crc32, &unread)) {
      return fail("the output " + Shown(folder / PathOf(output)) + " cannot be read: " +
                  std::string(FailureMeaning(unread)));
    }
    record.state = CellState::Done;
    record.output = output;
    return outcome;
  }
  if (ended_by_batch) {
    record.state = CellState::Stopped;
    record.exit_code.reset();
    record.reason = "ended when the batch was stopped";
    return outcome;
  }
  if (end.signal != 0) return fail("korvante was ended by signal " + std::to_string(end.signal));
  if (end.exit_code == korvante::kExitErrorReport) {
    const std::string last = LastLine(lines);
    if (ReportedAt(last, korvante::places::kHoldFolder)) {
      outcome.held = true;
      return not_run("not run: a korvante run holds the folder");
    }
    if (ReportedAt(last, korvante::places::kHoldInTheWay)) {
      return fail(HoldInTheWay(folder, korvante::platform::kFolderLockName));
    }
  }
  if (end.exit_code == korvante::kExitNormal) return fail("korvante ended without naming its output");
  return fail(ReasonOfRun(end.exit_code, lines));
}

}  // namespace korvante::tiles
