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

const std::string_view kBatchHelp =
    "usage: korvante-tiles batch [options] -o OUTDIR SOURCE.ASM...\n"
    "\n"
    "Converts many sources with korvante, each in a folder of its own under OUTDIR\n"
    "(OUTDIR/NAME for NAME.ASM; a second source of the same name gets NAME-2). The\n"
    "source is copied there as SOURCE.ASM, and korvante (the one beside this tool,\n"
    "else the first on the PATH) runs there on the answers in ANSWERS.TXT, its\n"
    "console going to korvante.log. Several run at a time. Before each run the\n"
    "source is checked (its cell, and that its tiles are there).\n"
    "\n"
    "Each cell that ends gets a line in OUTDIR/batch-record.jsonl. Run the same\n"
    "command again after a stop (Ctrl-C, a crash): a done cell is kept while its\n"
    "source, mode, tile folder, tiles, korvante and output are as recorded; the\n"
    "others run again. An earlier run's files in a folder are moved into its\n"
    "earlier/ folder first; no output is ever replaced.\n"
    "\n"
    "options:\n"
    "  -o, --out OUTDIR   where the cells' folders and the record go (made if missing)\n"
    "  --tiles DIR        the folder of the NxxEyyyB.DEM tiles (else korvante's default)\n"
    "  --nodem            convert without elevation data (every height 0)\n"
    "  --jobs N           runs at a time (default: one a processor)\n"
    "  --list FILE        more sources, one name a line\n"
    "  --korvante PATH    the korvante program to run\n"
    "  --no-check         run korvante without checking the source first\n"
    "  --force            convert done cells again (their files go into earlier/)\n"
    "  --shard K/N        only the K-th of every N cells of the sorted list (K from 1),\n"
    "                     recorded in OUTDIR/batch-record-K-of-N.jsonl\n"
    "  -h, --help         show this text\n"
    "\n"
    "Ctrl-C starts no new cell and lets the running ones finish; a second Ctrl-C ends\n"
    "them. Exit code 0 when every cell is done, 1 when any failed or was not done.";

namespace {

unsigned ReadCount(std::string_view text, std::string_view option, std::int64_t min, std::int64_t max) {
  std::int64_t value = 0;
  if (!ReadWhole(text, min, max, value)) {
    UsageError("option " + std::string(option) + " takes a whole number from " + std::to_string(min) +
               " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
  }
  return static_cast<unsigned>(value);
}

std::uint32_t Utf16Unit(std::string_view bytes, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(bytes[at])} |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8;
}

// UTF-16 text, low byte first (as PowerShell's ">" writes it), as UTF-8.
std::string Utf8OfUtf16(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    std::uint32_t unit = Utf16Unit(bytes, at);
    if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
      const std::uint32_t low = Utf16Unit(bytes, at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    if (unit < 0x80) {
      text.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      text.push_back(static_cast<char>(0xC0 | unit >> 6));
      text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else if (unit < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | unit >> 12));
      text.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | unit >> 18));
      text.push_back(static_cast<char>(0x80 | (unit >> 12 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return text;
}

// One name a line, in UTF-8 (a byte order mark is dropped) or in UTF-16 with its mark.
void ReadList(const std::string& list, std::vector<std::string>& sources) {
  std::string text;
  {
    FileLines lines(Shown(PathOf(list)));
    std::string line;
    // The lines whole, LFs put back: the text may be UTF-16, whose LF is two bytes.
    while (lines.Next(line)) text += line + '\n';
    if (lines.failure() != korvante::Failure::None) {
      Failed(list + ": cannot read the list: " + std::string(FailureMeaning(lines.failure())));
    }
  }
  if (text.starts_with("\xFF\xFE")) {
    text = Utf8OfUtf16(std::string_view(text).substr(2));
  } else if (text.starts_with("\xEF\xBB\xBF")) {
    text.erase(0, 3);
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) sources.push_back(line);
    start = end + 1;
  }
}

BatchOptions ReadOptions(Args args) {
  BatchOptions options;
  ArgReader reader(args);
  while (reader.Next()) {
    if (!reader.IsOption()) {
      options.sources.emplace_back(reader.Current());
      continue;
    }
    const std::string_view option = reader.Current();
    if (option == "-o" || option == "--out") {
      options.out_dir = std::string(reader.Value());
    } else if (option == "--tiles") {
      options.tiles = std::string(reader.Value());
    } else if (option == "--nodem") {
      options.nodem = true;
    } else if (option == "--jobs") {
      options.jobs = ReadCount(reader.Value(), option, 1, 1024);
    } else if (option == "--list") {
      ReadList(std::string(reader.Value()), options.sources);
    } else if (option == "--korvante") {
      options.korvante = std::string(reader.Value());
    } else if (option == "--no-check") {
      options.check = false;
    } else if (option == "--force") {
      options.force = true;
    } else if (option == "--shard") {
      const std::string_view value = reader.Value();
      const std::size_t slash = value.find('/');
      if (slash == std::string_view::npos) UsageError("option --shard takes K/N, such as 1/4");
      options.shards = ReadCount(value.substr(slash + 1), option, 1, 1000000);
      options.shard = ReadCount(value.substr(0, slash), option, 1, options.shards);
    } else {
      reader.Unknown();
    }
  }
  if (options.out_dir.empty()) UsageError("no output folder given (-o OUTDIR)");
  if (options.sources.empty()) UsageError("no source given");
  if (options.tiles && options.nodem) UsageError("--tiles and --nodem exclude each other");
  return options;
}

// The worker's loop: cells taken in order until none is left or the batch stops.
struct Shared {
  std::mutex lock;
  std::condition_variable woken;
  std::deque<std::pair<std::size_t, CellOutcome>> ended;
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
CellOutcome OwnedCell(const CellJob& job, const Cell& cell, RunningSlot& slot) {
  try {
    return RunCell(job, cell, slot);
  } catch (...) {
    const std::exception_ptr thrown = std::current_exception();
    CellOutcome outcome;
    outcome.record.source = cell.source;
    outcome.record.folder = cell.folder;
    outcome.record.state = CellState::Failed;
    outcome.record.reason = WorkerFailure(thrown);
    return outcome;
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
    std::optional<CellOutcome> outcome;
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

}  // namespace

int RunBatch(Args args, Console& console) {
  BatchOptions options = ReadOptions(args);

  const fs::path out_dir = fs::absolute(PathOf(options.out_dir));
  std::error_code error;
  fs::create_directories(out_dir, error);
  if (error || !fs::is_directory(out_dir)) {
    Failed(options.out_dir + ": cannot make the folder" + (error ? ": " + error.message() : std::string()));
  }
  CellJob job;
  job.options = &options;
  job.out_dir = out_dir;
  job.program = options.korvante.empty() ? korvante::platform::FindProgram("korvante")
                                         : Shown(fs::absolute(PathOf(options.korvante)));
  if (job.program.empty() || !fs::is_regular_file(PathOf(job.program), error)) {
    Failed("korvante not found" + (job.program.empty() ? std::string() : " at " + job.program) +
           "; name it with --korvante PATH");
  }
  if (options.tiles) {
    job.tile_answer = Shown(fs::absolute(PathOf(*options.tiles)));
    // The answer is given in quotes, which korvante's answer cannot hold itself.
    if (job.tile_answer.find('"') != std::string::npos) {
      UsageError("the tile folder's name holds a '\"', which korvante cannot be told");
    }
  }

  const std::vector<Cell> cells = ShardCells(PlanCells(options.sources), options.shard, options.shards);
  const fs::path record_path = out_dir / RecordName(options);
  const std::map<std::string, CellRecord> earlier = ReadRecord(record_path);
  job.earlier = &earlier;
  InputSums sums(job.program);
  job.sums = &sums;
  RecordFile record(record_path);

  unsigned jobs = options.jobs != 0 ? options.jobs : korvante::platform::ProcessorCount();
  if (jobs > cells.size()) jobs = static_cast<unsigned>(std::max<std::size_t>(cells.size(), 1));

  BatchScreen screen(console, korvante::platform::OutputIsTerminal(), cells.size(), options.out_dir);
  korvante::platform::CountInterrupts();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<RunningSlot> slots(jobs);
  Shared shared;
  shared.workers_left = jobs;
  std::vector<std::thread> workers;
  // However the loop ends (the record cannot be written), no worker is left running: no
  // cell starts any more, and the running ones end as they would.
  struct JoinedAtEnd {
    std::vector<std::thread>& workers;
    std::atomic<bool>& stop;
    ~JoinedAtEnd() {
      stop.store(true);
      for (std::thread& worker : workers) {
        if (worker.joinable()) worker.join();
      }
    }
  } joined{workers, stop};
  for (unsigned i = 0; i < jobs; ++i) {
    workers.emplace_back(Work, std::cref(job), std::cref(cells), std::ref(next), std::ref(stop),
                         std::ref(slots[i]), std::ref(shared));
  }

  bool ending = false;
  std::size_t lost = 0;
  for (;;) {
    std::deque<std::pair<std::size_t, CellOutcome>> ended;
    bool finished = false;
    {
      std::unique_lock<std::mutex> hold(shared.lock);
      shared.woken.wait_for(hold, std::chrono::milliseconds(100),
                            [&] { return !shared.ended.empty() || shared.workers_left == 0; });
      ended.swap(shared.ended);
      screen.SetRunning(shared.running);
      finished = shared.workers_left == 0 && ended.empty();
      lost = shared.lost;
    }
    for (const auto& [at, outcome] : ended) {
      // A kept cell's line is in the record already.
      if (!outcome.skipped && !(outcome.record.state == CellState::Stopped && !outcome.record.exit_code &&
                                outcome.record.reason.starts_with("not run"))) {
        record.Add(outcome.record);
      }
      screen.Ended(cells[at], outcome);
    }
    const int interrupts = korvante::platform::InterruptCount();
    if (interrupts >= 1 && !stop.load()) {
      stop.store(true);
      screen.Say("stopping: no new cell starts; the running ones finish (Ctrl-C again ends them)");
    }
    if (interrupts >= 2 && !ending) {
      ending = true;
      for (RunningSlot& slot : slots) {
        std::lock_guard<std::mutex> hold(slot.lock);
        slot.ending = true;
        korvante::platform::StopChild(slot.child);
      }
      screen.Say("ending the running cells");
    }
    if (finished) break;
    screen.Tick();
  }
  for (std::thread& worker : workers) worker.join();
  const bool stopped = stop.load();
  screen.Summary(cells, stopped);
  if (lost > 0) {
    console.Err(std::to_string(lost) + (lost == 1 ? " cell" : " cells") +
                " ended when the batch had no memory left to record them: run the same command again");
  }
  return screen.Done() == cells.size() && lost == 0 && !stopped ? kExitOk : kExitFailed;
}

}  // namespace korvante::tiles
