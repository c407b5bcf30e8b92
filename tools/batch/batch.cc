// batch: many sources converted by korvante, some at a time, each in a folder of its
// own. The loop: plan the cells, start one worker a job, and while they run write each
// ended cell's record line and show the progress; at the end, the summary.
#include "batch/batch.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "common/tool.h"
#include "platform/platform.h"
#include "program/program.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// The worker's loop: cells taken in order until none is left or the batch stops.
struct Shared {
  std::mutex lock;
  std::condition_variable woken;
  std::deque<std::pair<std::size_t, EndedCell>> ended;
  std::size_t running = 0;
  std::size_t workers_left = 0;
  std::size_t lost = 0;  // cells that ended with no memory left to tell how
};

// Whatever a worker's cell threw, in plain words.
std::string WorkerFailure(const std::exception_ptr& thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return "the batch ran out of memory";
  } catch (const fs::filesystem_error& error) {
    std::string where = Shown(error.path1());
    return (where.empty() ? std::string("the batch") : where) + ": " + error.code().message();
  } catch (const ToolError& error) {
    return error.message;
  } catch (const std::exception& error) {
    return std::string("the batch failed: ") + error.what();
  } catch (...) {
    return "the batch failed for a reason it cannot name";
  }
}

// One cell, whatever it throws: a worker owns its failures, so that none ends the batch.
EndedCell OwnedCell(const CellJob& job, const Cell& cell, RunningSlot& slot) {
  try {
    return RunCell(job, cell, slot);
  } catch (...) {
    const std::exception_ptr thrown = std::current_exception();
    EndedCell ended;
    ended.outcome = CellOutcome::Failed;
    ended.record.source = cell.source;
    ended.record.folder = cell.folder;
    ended.record.state = RowOf(CellOutcome::Failed).state;
    ended.record.reason = WorkerFailure(thrown);
    return ended;
  }
}

void Work(const CellJob& job, const std::vector<Cell>& cells, std::atomic<std::size_t>& next,
          std::atomic<bool>& stop, RunningSlot& slot, Shared& shared) noexcept {
  while (!stop.load()) {
    const std::size_t at = next.fetch_add(1);
    if (at >= cells.size()) break;
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      ++shared.running;
    }
    std::optional<EndedCell> outcome;
    try {
      outcome = OwnedCell(job, cells[at], slot);
    } catch (...) {
      // Not even the words of its failure found memory: the cell is counted as lost.
    }
    std::lock_guard<std::mutex> hold(shared.lock);
    --shared.running;
    try {
      if (outcome) shared.ended.emplace_back(at, std::move(*outcome));
    } catch (...) {
      outcome.reset();
    }
    if (!outcome) ++shared.lost;
    shared.woken.notify_one();
  }
  std::lock_guard<std::mutex> hold(shared.lock);
  --shared.workers_left;
  shared.woken.notify_one();
}

// The record, appended a line at a time; a line cut off by a crash is ended first, so
// that it spoils no line behind it.
class RecordFile {
 public:
  explicit RecordFile(const fs::path& path) : name_(Shown(path)) {
    const korvante::platform::Opened opened = korvante::platform::OpenToAppend(name_);
    if (opened.failure != korvante::Failure::None) Fail(opened.failure);
    handle_ = opened.handle;
    std::uint64_t length = 0;
    if (!korvante::platform::LengthOf(handle_, length) || length == 0) return;
    char last = '\0';
    korvante::Failure failure = korvante::Failure::None;
    // A last byte that cannot be read gets a line end too: an empty line spoils nothing.
    if (korvante::platform::ReadAt(handle_, length - 1, &last, 1, failure) != 1 || last != '\n') Write("\n");
  }
  ~RecordFile() { korvante::platform::Close(handle_); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Add(const CellRecord& record) { Write(RecordLine(record) + '\n'); }

 private:
  void Write(const std::string& bytes) {
    const korvante::Failure failure = korvante::platform::WriteAll(handle_, bytes.data(), bytes.size());
    if (failure != korvante::Failure::None) Fail(failure);
  }
  [[noreturn]] void Fail(korvante::Failure failure) {
    Failed(name_ + ": cannot write the record: " + std::string(FailureMeaning(failure)) +
           "; the cells it does not name run again when the batch is started again");
  }

  std::string name_;
  korvante::platform::Handle handle_ = korvante::platform::kNoHandle;
};

// The batch's workers: the next cell to take, the stop, a slot each for its child, and
// what they share with the loop. However the loop ends (the record cannot be written),
// no worker is left running: no cell starts any more, and the running ones end as they
// would.
struct Workers {
  explicit Workers(unsigned count) : slots(count) {}
  ~Workers() {
    stop.store(true);
    for (std::thread& thread : threads) {
      if (thread.joinable()) thread.join();
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<RunningSlot> slots;
  Shared shared;
  std::vector<std::thread> threads;
};

// The output folder made, the program found and the tile folder's answer, each refused
// in plain words.
CellJob PrepareJob(const BatchOptions& options) {
  CellJob job;
  job.options = &options;
  job.out_dir = fs::absolute(PathOf(options.out_dir));
  if (std::string why = MakeFolders(job.out_dir); !why.empty()) Failed(options.out_dir + ": cannot make the folder: " + why);
  std::error_code error;
  job.program = options.korvante.empty() ? korvante::platform::FindProgram("korvante")
                                         : Shown(fs::absolute(PathOf(options.korvante)));
  if (job.program.empty() || !fs::is_regular_file(PathOf(job.program), error)) {
    Failed("korvante not found " + (job.program.empty() ? korvante::platform::ProgramPlaces() : "at " + job.program) +
           "; name it with --korvante PATH");
  }
  if (options.tiles) {
    job.tile_answer = Shown(fs::absolute(PathOf(*options.tiles)));
    // The answer is given in quotes, which korvante's answer cannot hold itself.
    if (job.tile_answer.find('"') != std::string::npos) {
      UsageError("the tile folder's name holds a '\"', which korvante cannot be told");
    }
  }
  return job;
}

// A worker a slot, as many as the host lets the batch start (a small address space
// allows few thread stacks): the cells wait their turn with the ones that started.
void StartWorkers(const CellJob& job, const std::vector<Cell>& cells, Workers& workers, BatchScreen& screen) {
  const std::size_t wanted = workers.slots.size();
  workers.threads.reserve(wanted);
  std::string refused;
  for (RunningSlot& slot : workers.slots) {
    {
      std::lock_guard<std::mutex> hold(workers.shared.lock);
      ++workers.shared.workers_left;
    }
    try {
      workers.threads.emplace_back(Work, std::cref(job), std::cref(cells), std::ref(workers.next),
                                   std::ref(workers.stop), std::ref(slot), std::ref(workers.shared));
    } catch (const std::system_error& error) {
      std::lock_guard<std::mutex> hold(workers.shared.lock);
      --workers.shared.workers_left;
      refused = error.code().message();
      break;
    }
  }
  const std::size_t started = workers.threads.size();
  if (started == 0) Failed("cannot start a worker thread: " + refused);
  if (started < wanted) {
    screen.Say("note    only " + std::to_string(started) + " of " + std::to_string(wanted) +
               " workers could be started (the system refused another thread: " + refused +
               "); the batch goes on with " + (started == 1 ? "it" : "them"));
  }
}

// The cells that ended since the last look, each with its record line where its kind
// writes one, and its line on the screen. True once every worker has ended and every
// cell has been told.
bool TakeEnded(Workers& workers, const std::vector<Cell>& cells, RecordFile& record, BatchScreen& screen,
               std::size_t& lost) {
  std::deque<std::pair<std::size_t, EndedCell>> ended;
  bool finished = false;
  {
    Shared& shared = workers.shared;
    std::unique_lock<std::mutex> hold(shared.lock);
    shared.woken.wait_for(hold, std::chrono::milliseconds(100),
                          [&] { return !shared.ended.empty() || shared.workers_left == 0; });
    ended.swap(shared.ended);
    screen.SetRunning(shared.running);
    finished = shared.workers_left == 0 && ended.empty();
    lost = shared.lost;
  }
  for (const auto& [at, cell] : ended) {
    if (WritesRecordLine(cell.outcome)) record.Add(cell.record);
    screen.Ended(cells[at], cell);
  }
  return finished;
}

// The first Ctrl-C starts no new cell; the second ends the running ones.
void AnswerInterrupts(Workers& workers, BatchScreen& screen, bool& ending) {
  const int interrupts = korvante::platform::InterruptCount();
  if (interrupts >= 1 && !workers.stop.load()) {
    workers.stop.store(true);
    screen.Say("stopping: no new cell starts; the running ones finish (Ctrl-C again ends them)");
  }
  if (interrupts >= 2 && !ending) {
    ending = true;
    for (RunningSlot& slot : workers.slots) {
      std::lock_guard<std::mutex> hold(slot.lock);
      slot.ending = true;
      korvante::platform::StopChild(slot.child);
    }
    screen.Say("ending the running cells");
  }
}

// The map drawn from the record as it now is, and its picture; the summary's notes on
// them: the cells the map leaves out, or why it could not be written.
std::vector<std::string> MapNotes(const CellJob& job, const std::vector<Cell>& cells, const fs::path& record_path,
                                  bool& written) {
  if (!job.options->map) return {};
  std::vector<std::string> notes;
  try {
    const BatchMap map = WriteBatchMap(job, cells, ReadRecord(record_path));
    // The picture's ground is the tile folder the user named; korvante's default one is
    // not looked for.
    std::optional<fs::path> tiles;
    if (job.options->tiles) tiles = PathOf(*job.options->tiles);
    if (!map.cells.empty()) WriteBatchOverview(job.out_dir / PictureName(*job.options), map.cells, tiles);
    const std::vector<std::string>& left_out = map.left_out;
    if (!left_out.empty()) {
      std::string note = "note    " + std::to_string(left_out.size()) +
                         (left_out.size() == 1 ? " cell has" : " cells have") +
                         " no cell statement and " + (left_out.size() == 1 ? "is" : "are") + " not on the map:";
      for (const std::string& source : left_out) note += " " + source;
      notes.push_back(note);
    }
  } catch (const ToolError& error) {
    written = false;
    notes.push_back("note    the batch's map is not written: " + error.message);
  }
  return notes;
}

}  // namespace

// The shape of a batch: its job and cells, the record as it was, the workers, and then,
// until every worker has ended, each ended cell told and every Ctrl-C answered.
int RunBatch(Args args, Console& console) {
  const BatchOptions options = ReadBatchOptions(args);
  CellJob job = PrepareJob(options);
  const std::vector<Cell> cells = ShardCells(PlanCells(options.sources), options.shard, options.shards);
  const fs::path record_path = job.out_dir / RecordName(options);
  const std::map<std::string, CellRecord> earlier = ReadRecord(record_path);
  job.earlier = &earlier;
  InputSums sums(job.program);
  job.sums = &sums;
  RecordFile record(record_path);

  unsigned jobs = options.jobs != 0 ? options.jobs : korvante::platform::ProcessorCount();
  if (jobs > cells.size()) jobs = static_cast<unsigned>(std::max<std::size_t>(cells.size(), 1));
  BatchScreen screen(console, korvante::platform::OutputIsTerminal(), cells.size(), options.out_dir);
  korvante::platform::CountInterrupts();
  Workers workers(jobs);
  StartWorkers(job, cells, workers, screen);

  bool ending = false;
  std::size_t lost = 0;
  for (;;) {
    const bool finished = TakeEnded(workers, cells, record, screen, lost);
    AnswerInterrupts(workers, screen, ending);
    if (finished) break;
    screen.Tick();
  }
  for (std::thread& worker : workers.threads) worker.join();
  const bool stopped = workers.stop.load();
  bool map_written = true;
  const std::vector<std::string> notes = MapNotes(job, cells, record_path, map_written);
  screen.Summary(cells, stopped, notes);
  if (lost > 0) {
    console.Err(std::to_string(lost) + (lost == 1 ? " cell" : " cells") +
                " ended when the batch had no memory left to record them: run the same command again");
  }
  return screen.Done() == cells.size() && lost == 0 && !stopped && map_written ? kExitOk : kExitFailed;
}

}  // namespace korvante::tiles
