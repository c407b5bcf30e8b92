// A batch's cell prepared for its korvante run: the record's word on it, its folder made
// and held (earlier runs' files set aside, never replaced), the source copied in, the
// answers written and the pre-flight check.
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "batch/cell.h"
#include "check/quick_look.h"
#include "common/checksum.h"
#include "failure/failure.h"
#include "platform/platform.h"
#include "program/program.h"
#include "run/run.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEarlier = "earlier";
// The batch's own hold of a cell's folder, beside the one korvante takes while it runs:
// kept for the whole cell, so that two batches never meet in one folder.
constexpr const char* kCellLock = ".korvante-batch.lock";


bool IsRunFile(const std::string& name) {
  return name == kLog || name == "TEMP1.TMP" || korvante::IsOutputName(name);
}

// An earlier run's files go into earlier/N (the first free N), so that the new run
// starts in a folder as a single run would and nothing of the old one is lost. Without
// any file of a run there, the batch's own copies are simply made again.
std::string SetEarlierAside(const fs::path& folder) {
  std::vector<fs::path> entries;
  if (std::string why = FolderEntries(folder, entries); !why.empty()) {
    return "the folder " + Shown(folder) + " cannot be read: " + why;
  }
  std::vector<fs::path> moving;
  bool run_files = false;
  for (const fs::path& entry : entries) {
    const std::string name = Shown(entry.filename());
    if (IsRunFile(name)) run_files = true;
    if (IsRunFile(name) || name == kSourceCopy || name == kAnswers || name == kCheckLog) moving.push_back(entry);
  }
  if (!run_files) {
    for (const fs::path& path : moving) {
      if (std::string why = RemoveOneFile(path); !why.empty()) return "cannot remove " + Shown(path) + ": " + why;
    }
    return {};
  }
  std::error_code error;
  fs::path aside;
  for (int number = 1;; ++number) {
    aside = folder / kEarlier / std::to_string(number);
    if (!fs::exists(fs::symlink_status(aside, error))) break;
  }
  if (const korvante::Failure made = platform::MakeFolders(Shown(aside)); made != korvante::Failure::None) {
    return "the folder " + Shown(aside) + " cannot be made: " + std::string(FailureMeaning(made));
  }
  for (const fs::path& path : moving) {
    if (std::string why = MoveEntry(path, aside / path.filename()); !why.empty()) {
      return "cannot move " + Shown(path) + " into " + Shown(aside) + ": " + why;
    }
  }
  return {};
}

// The source, open for reading from before its cell's folder is made until it is copied:
// a source that cannot be read is told before anything is made for it.
class SourceFile {
 public:
  SourceFile() = default;
  ~SourceFile() { Close(); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Why the source cannot be read; empty when it is open.
  std::string Open(const fs::path& source) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (!fs::exists(status)) return "the source cannot be read: no such file";
    if (!fs::is_regular_file(status)) return "the source cannot be read: not a file";
    const platform::Opened opened = platform::OpenExisting(Shown(source));
    if (opened.failure != korvante::Failure::None) {
      return "the source cannot be read: " + std::string(FailureMeaning(opened.failure));
    }
    handle_ = opened.handle;
    return {};
  }
  platform::Handle handle() const { return handle_; }
  void Close() {
    if (handle_ != platform::kNoHandle) platform::Close(handle_);
    handle_ = platform::kNoHandle;
  }

 private:
  platform::Handle handle_ = platform::kNoHandle;
};

// Copies the open source into the folder in one pass over its bytes: each block is
// written to the copy, added to the checksum and, where `look` is given, to the check's
// quick look, so that what korvante reads is what is recorded and looked at.
std::string CopySource(SourceFile& source, const fs::path& copy, CellRecord& record, QuickLook* look) {
  // The copy's earlier namesake was set aside: an entry there now is not the batch's.
  const platform::Opened to = platform::CreateNew(Shown(copy));
  if (to.failure != korvante::Failure::None) {
    return "the source cannot be copied to " + Shown(copy) + ": " + std::string(FailureMeaning(to.failure));
  }
  std::unique_ptr<char[]> own;
  if (look == nullptr) own.reset(new char[QuickLook::kBlock]);
  Checksum checksum;
  std::string why;
  for (;;) {
    char* const block = look != nullptr ? look->Room().data() : own.get();
    korvante::Failure failure = korvante::Failure::None;
    const long long got = platform::ReadSome(source.handle(), block, QuickLook::kBlock, failure);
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
  source.Close();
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
  if (output.empty() || !korvante::IsOutputName(output)) return false;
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
  done.exit_code = 0;
  done.output = output;
  record = done;
  return true;
}

// The record's word on the cell. Only a run the record never heard of is taken as it
// stands; a done cell whose source, inputs or output changed since runs again, its files
// set aside.
std::optional<EndedCell> FromRecord(CellWork& work) {
  const CellJob& job = work.job;
  if (job.options->force) return std::nullopt;
  const auto earlier = job.earlier->find(work.record.source);
  const bool recorded = earlier != job.earlier->end() && earlier->second.folder == work.record.folder;
  if (recorded && earlier->second.state == CellState::Done) {
    work.again = WhyConvertAgain(job, earlier->second, work.source, work.folder);
    if (work.again.empty()) return EndedCell{CellOutcome::Kept, earlier->second, {}, {}};
    return std::nullopt;
  }
  if (FinishedUnrecorded(job, work.source, work.folder, work.record)) return Finish(work, CellOutcome::Adopted);
  return std::nullopt;
}

// The cell's folder made and held. Another batch at the same cells (one started twice,
// shards that overlap) leaves a cell alone while one of them prepares and converts it;
// korvante's own hold, while the batch moves and makes files there, keeps a run started
// by hand in the folder from losing its files, and starts none there until the child.
std::optional<EndedCell> HoldCellFolder(CellWork& work) {
  const fs::path& folder = work.folder;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return Finish(work, CellOutcome::Failed, "the folder " + Shown(folder) + " cannot be made: a file of that name is there");
  }
  if (const korvante::Failure made = platform::MakeFolders(Shown(folder)); made != korvante::Failure::None) {
    return Finish(work, CellOutcome::Failed,
                  "the folder " + Shown(folder) + " cannot be made: " + std::string(FailureMeaning(made)));
  }
  switch (korvante::platform::HoldFolder(Shown(folder), kCellLock, work.cell_hold)) {
    case korvante::platform::FolderHoldResult::Held: break;
    case korvante::platform::FolderHoldResult::Taken:
      return Finish(work, CellOutcome::NotRunOtherBatch, "not run: another batch is converting it");
    case korvante::platform::FolderHoldResult::InTheWay:
      return Finish(work, CellOutcome::Failed, HoldInTheWay(folder, kCellLock));
  }
  switch (korvante::platform::HoldKorvanteFolder(Shown(folder), work.run_hold)) {
    case korvante::platform::FolderHoldResult::Held: break;
    case korvante::platform::FolderHoldResult::Taken:
      return Finish(work, CellOutcome::NotRunHeld, "not run: a korvante run holds the folder");
    case korvante::platform::FolderHoldResult::InTheWay:
      return Finish(work, CellOutcome::Failed, HoldInTheWay(folder, korvante::platform::kFolderLockName));
  }
  return std::nullopt;
}

// What a source the check refused has in common with others: a PNG picture, or the
// first tile korvante would open for its cell that does not open.
FailureCause RefusedCause(const CellJob& job, const fs::path& copy, const Preflight& preflight) {
  if (preflight.png) return {FailureGroup::Png, {}};
  if (!preflight.tile_missing) return {};
  const std::optional<CellInputs> inputs = InputsOfCopy(job, copy);
  if (!inputs) return {};
  for (const TileSum& tile : inputs->tiles) {
    if (!tile.sum) return {FailureGroup::MissingTile, tile.name};
  }
  return {};
}

}  // namespace

std::optional<EndedCell> PrepareCell(CellWork& work) {
  if (std::optional<EndedCell> ended = FromRecord(work)) return ended;
  const CellJob& job = work.job;
  const auto failed = [&](std::string why) { return Finish(work, CellOutcome::Failed, std::move(why)); };
  SourceFile source;
  if (std::string why = source.Open(work.source); !why.empty()) {
    EndedCell ended = failed(std::move(why));
    ended.in_folder = false;
    return ended;
  }
  if (std::optional<EndedCell> ended = HoldCellFolder(work)) return ended;
  if (std::string why = SetEarlierAside(work.folder); !why.empty()) return failed(std::move(why));
  const fs::path copy = work.folder / kSourceCopy;
  // A NoDem batch's check is the quick look, taken while the source is copied; only a
  // source it gives up on is read again by the whole check.
  std::optional<QuickLook> look;
  if (job.options->check && job.options->nodem) look.emplace();
  if (std::string why = CopySource(source, copy, work.record, look ? &*look : nullptr); !why.empty()) {
    return failed(std::move(why));
  }
  if (std::string why = WriteAnswers(work.folder / kAnswers, Answers(job)); !why.empty()) return failed(std::move(why));
  if (job.options->check) {
    Preflight preflight = PreflightFinding(copy, work.record.source, work.folder / kCheckLog, *job.options,
                                           look ? look->End() : std::nullopt);
    if (preflight.out_of_memory) {
      // The batch's own shortage says nothing of the source: the next batch takes the cell.
      return Finish(work, CellOutcome::NotRunShortOfMemory, "not run: the batch ran out of memory while checking");
    }
    if (!preflight.log_failure.empty()) return failed(std::move(preflight.log_failure));
    CellRecord& record = work.record;
    record.polygons = preflight.polygons;
    record.points = preflight.points;
    record.min_height = preflight.min_height;
    record.max_height = preflight.max_height;
    record.voids = preflight.voids;
    if (!preflight.finding.empty()) {
      EndedCell ended = failed(preflight.finding);
      ended.cause = RefusedCause(job, copy, preflight);
      return ended;
    }
  }
  // Taken before the run starts: a tile changed while it runs is then seen next time.
  work.record.inputs = InputsOfCopy(job, copy);
  return std::nullopt;
}

}  // namespace korvante::tiles
