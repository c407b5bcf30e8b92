// batch: many sources converted by the real korvante, each in a folder of its own, some
// at a time, with a record of every cell so that a stopped batch goes on where it was.
// The parts: the options (options.cc), the cells and their folders (plan.cc), the record
// (record.cc), what a cell's output is made from (inputs.cc), one cell prepared
// (cell_prepare.cc), run (cell.cc) and judged (cell_judge.cc), the screen (status.cc),
// and the loop (batch.cc).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/quick_look.h"
#include "common/files.h"
#include "common/tool.h"
#include "failure/failure.h"
#include "picture/overview.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace korvante::tiles {

struct BatchOptions {
  std::vector<std::string> sources;   // as given, on the command line or in --list
  std::string out_dir;
  std::optional<std::string> tiles;   // --tiles; without it korvante's default folder
  bool nodem = false;
  unsigned jobs = 0;                  // 0: one a processor
  std::string korvante;               // the program to run; empty: the one beside the tool
  bool check = true;
  bool force = false;
  bool map = true;                    // --no-map: no batch-map files
  unsigned shard = 0;                 // --shard K/N: K from 1 to N, 0 without
  unsigned shards = 0;
};

// One source of the batch and the folder under OUTDIR that is its own.
struct Cell {
  std::string source;
  std::string folder;
  // The other sources of the same name, whose folders are told apart by a number.
  std::vector<std::string> namesakes;
  // How many times the source was named, on the command line and in --list: it is one
  // cell however often.
  unsigned given = 1;
};

// Every source once (a name given twice is one cell, counted in its `given`), in byte
// order of its name as given, each with its folder: the source's name without its
// extension, and for the second and later source of the same name (letter case aside)
// that name with "-2", "-3", ... behind it.
std::vector<Cell> PlanCells(std::vector<std::string> sources);

// The cells of shard K of N: the K-th, (K+N)-th, ... of `cells` (K from 1).
std::vector<Cell> ShardCells(const std::vector<Cell>& cells, unsigned shard, unsigned shards);

enum class CellState { Done, Failed, Stopped };

// The size and CRC-32 of a file, as the record holds them.
struct FileSum {
  std::uint64_t size = 0;
  std::string crc32;  // eight hex digits
  bool operator==(const FileSum&) const = default;
};

// A tile a run read: DEM1 to DEM4, its name without the folder, and its bytes' sum (none
// when it could not be read).
struct TileSum {
  int number = 1;
  std::string name;
  std::optional<FileSum> sum;
  bool operator==(const TileSum&) const = default;
};

// What a cell's output is made from besides its source: the mode, the folder korvante
// took its tiles from and each tile it read (none with --nodem), and korvante itself.
struct CellInputs {
  bool nodem = false;
  std::string tiles_from;       // the tile folder as korvante names it
  std::vector<TileSum> tiles;
  std::optional<FileSum> korvante;  // none when the program cannot be read
  bool operator==(const CellInputs&) const = default;
};

// One line of the record: how a cell ended.
struct CellRecord {
  std::string source;
  std::uint64_t size = 0;       // the source's, as copied
  std::string crc32;            // eight hex digits, of the source as copied
  std::string folder;
  CellState state = CellState::Failed;
  std::optional<int> exit_code; // none when korvante was not run or did not end itself
  std::string reason;           // why it failed, in plain words; empty when done
  std::string output;           // the output's name in the folder, when done
  std::uint64_t output_size = 0;
  std::string output_crc32;
  double seconds = 0;
  // What the run was made from; none on a line of an older batch, or for a cell that
  // ended before korvante was started.
  std::optional<CellInputs> inputs;
  // What the check counted of the source; none without the check or on an older line.
  std::optional<std::uint64_t> polygons;
  std::optional<std::uint64_t> points;
  // The lowest and highest height of the points' tile samples, in metres, and how many
  // of them were voids: none where the batch took no samples (--nodem, --no-check).
  std::optional<double> min_height;
  std::optional<double> max_height;
  std::optional<std::uint64_t> voids;
  std::string start;  // when the cell started, UTC, ISO 8601; empty on an older line
};

// The record's file in OUTDIR: one for the whole batch, one for each shard.
std::string RecordName(const BatchOptions& options);

// The record line of a cell (JSON, no line end), and back; false for a line that is not
// one (a line cut off by a power cut, say).
std::string RecordLine(const CellRecord& record);
bool ReadRecordLine(const std::string& line, CellRecord& record);

// The last record line of each source in the file; empty when there is none.
std::map<std::string, CellRecord> ReadRecord(const std::filesystem::path& file);

// A file's lines, read a block at a time through the platform layer, so that its
// descriptor is never a child's and the test build's faults reach it. Each line is what
// comes before an LF (a CR before it is kept); a last line without LF counts.
class FileLines {
 public:
  explicit FileLines(const std::string& name);
  ~FileLines();
  FileLines(const FileLines&) = delete;
  FileLines& operator=(const FileLines&) = delete;
  // The next line; false at the end of the file or on a failure.
  bool Next(std::string& line);
  // Why the file could not be opened or read to its end; None when it was.
  korvante::Failure failure() const { return failure_; }

 private:
  korvante::platform::Handle handle_ = korvante::platform::kNoHandle;
  korvante::Failure failure_ = korvante::Failure::None;
  std::vector<char> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// The sums of a batch's inputs, each file read once a batch, whichever worker asks first:
// the program's when the batch starts, a tile's when a cell first needs it.
class InputSums {
 public:
  explicit InputSums(const std::string& program);
  const std::optional<FileSum>& Program() const { return program_; }
  // The sum of the file korvante opens under `name` (its name mapping and letter-case
  // lookup); none when it does not open or cannot be read.
  std::optional<FileSum> Tile(const std::string& name);

 private:
  struct Entry {
    std::mutex lock;
    bool summed = false;
    std::optional<FileSum> sum;
  };
  std::optional<FileSum> program_;
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<Entry>> tiles_;
};

// The child a worker runs, kept where the batch can end it.
struct RunningSlot {
  std::mutex lock;
  korvante::platform::Child child;  // id -1 while none runs
  bool ending = false;              // the batch ends its cells: start none, end this one
};

// What every cell shares: the options, the program, and the record as the batch started.
struct CellJob {
  const BatchOptions* options;
  std::filesystem::path out_dir;
  std::string program;                  // korvante, as a full name
  std::string tile_answer;              // the tile folder, as korvante is told it
  const std::map<std::string, CellRecord>* earlier;  // the record as the batch started
  InputSums* sums;                      // shared by the workers
};

// The inputs a run of korvante on the source's copy `copy` makes its output from: with
// tiles, those it opens for the cell its own scan finds there, in the folder it takes
// them from. None where the scan stops on the copy.
std::optional<CellInputs> InputsOfCopy(const CellJob& job, const std::filesystem::path& copy);

// Whether korvante and the tiles of `inputs` were all last written before the copy
// `copy` was made, so that a run on it that ended unrecorded read them as they are now;
// false where a time cannot be read.
bool InputsUnchangedSince(const CellJob& job, const CellInputs& inputs, const std::filesystem::path& copy);

// Why a done cell of the record is to be converted again, in a few words for the batch's
// "again" line ("N44W072B.DEM changed since", "now --nodem", "another korvante"); empty
// when its source, its inputs and its output are as recorded.
std::string WhyConvertAgain(const CellJob& job, const CellRecord& earlier, const std::filesystem::path& source,
                            const std::filesystem::path& folder);

// How a cell ended. Each kind's state, record line, screen word and summary count are in
// kOutcomes below, so that a new kind is one row there.
enum class CellOutcome {
  Done,                 // converted
  Adopted,              // a run that finished after its batch was stopped, now recorded
  Again,                // done before, converted again: the why is in EndedCell::again
  Kept,                 // done before and unchanged: not run again
  Failed,
  Stopped,              // korvante was ended when the batch was stopped
  NotRunStopped,        // not started: the batch was stopped
  NotRunOtherBatch,     // another batch held its folder
  NotRunHeld,           // a korvante run the batch did not start held its folder
  NotRunShortOfMemory,  // the batch itself ran short of memory while checking
};

// The counts of the batch's summary that a cell's end adds to.
enum class CellCount { Done, Kept, Failed, Stopped, OtherBatch, Held };

struct OutcomeRow {
  CellOutcome outcome;
  CellState state;
  bool record_line;       // a not-run cell leaves the record as it was: the next batch takes it
  std::string_view word;  // the screen's, before the cell's output or source
  CellCount count;
};

inline constexpr OutcomeRow kOutcomes[] = {
    {CellOutcome::Done, CellState::Done, true, "done    ", CellCount::Done},
    {CellOutcome::Adopted, CellState::Done, true, "done    ", CellCount::Done},
    {CellOutcome::Again, CellState::Done, true, "again   ", CellCount::Done},
    {CellOutcome::Kept, CellState::Done, false, "kept    ", CellCount::Kept},
    {CellOutcome::Failed, CellState::Failed, true, "failed  ", CellCount::Failed},
    {CellOutcome::Stopped, CellState::Stopped, true, "stopped ", CellCount::Stopped},
    {CellOutcome::NotRunStopped, CellState::Stopped, false, "stopped ", CellCount::Stopped},
    {CellOutcome::NotRunOtherBatch, CellState::Stopped, false, "stopped ", CellCount::OtherBatch},
    {CellOutcome::NotRunHeld, CellState::Stopped, false, "stopped ", CellCount::Held},
    {CellOutcome::NotRunShortOfMemory, CellState::Stopped, false, "stopped ", CellCount::Stopped},
};
static_assert(std::size(kOutcomes) == static_cast<std::size_t>(CellOutcome::NotRunShortOfMemory) + 1);
constexpr bool OutcomesInOrder() {
  for (std::size_t at = 0; at < std::size(kOutcomes); ++at) {
    if (static_cast<std::size_t>(kOutcomes[at].outcome) != at) return false;
  }
  return true;
}
static_assert(OutcomesInOrder(), "kOutcomes has one row a kind, in the enum's order");

constexpr const OutcomeRow& RowOf(CellOutcome outcome) { return kOutcomes[static_cast<std::size_t>(outcome)]; }
constexpr bool WritesRecordLine(CellOutcome outcome) { return RowOf(outcome).record_line; }

// What a failed cell has in common with others, so that the summary tells the cells of
// one cause in one line: a tile missing (found by the check or by korvante's run), or a
// source that is a PNG picture.
enum class FailureGroup { None, MissingTile, Png };

struct FailureCause {
  FailureGroup group = FailureGroup::None;
  std::string tile;  // MissingTile: its name without the folder
  bool operator==(const FailureCause&) const = default;
};

// What became of one cell: how it ended, and its record.
struct EndedCell {
  CellOutcome outcome = CellOutcome::Failed;
  CellRecord record;
  std::string again;  // done before, converted again: why (WhyConvertAgain)
  FailureCause cause;
  bool in_folder = true;  // false: it ended before its folder was made (an unreadable source)
};

// Runs one cell to its end; its child is kept in `slot` while it runs.
EndedCell RunCell(const CellJob& job, const Cell& cell, RunningSlot& slot);

struct Console;

// What the batch shows while it runs: on a terminal one status line redrawn in place
// (at most ten times a second), elsewhere one line for each cell that ends.
class BatchScreen {
 public:
  BatchScreen(Console& console, bool terminal, std::size_t cells, std::string out_dir);
  // A cell ended: counted, and told in a line of its own where there is no status line.
  void Ended(const Cell& cell, const EndedCell& ended);
  void SetRunning(std::size_t running) { running_ = running; }
  // Redraws the status line when a tenth of a second has passed since the last time.
  void Tick();
  // A line of its own, above the status line.
  void Say(std::string_view line);
  // The end: the status line cleared, the failed cells (those of one cause in one line,
  // the others each with its reason), the sources given more than once, the namesakes,
  // the `notes`, the counts and the time.
  void Summary(const std::vector<Cell>& cells, bool stopped, const std::vector<std::string>& notes);

  std::size_t Failed() const { return failed_.size(); }
  std::size_t Done() const { return done_ + kept_; }
  std::size_t Finished() const { return done_ + kept_ + failed_.size() + stopped_; }

 private:
  void Draw();
  void Clear();

  Console& console_;
  bool terminal_;
  std::size_t cells_;
  std::string out_dir_;
  std::size_t done_ = 0;
  std::size_t kept_ = 0;
  std::size_t stopped_ = 0;
  std::size_t elsewhere_ = 0;  // cells another batch was converting
  std::size_t held_ = 0;       // cells whose folder a korvante run held
  std::size_t running_ = 0;
  struct FailedCell {
    std::string source;
    std::string reason;
    FailureCause cause;
    bool in_folder;
  };
  std::vector<FailedCell> failed_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
  std::size_t drawn_width_ = 0;
};

// What the check found on a cell's copy: its first error with its line (empty when it has
// none), or that the batch itself ran short of memory while checking, which says nothing
// of the source; what it counted, and the heights of the points' samples where it took
// them; and why check.log could not be written (empty when it was).
struct Preflight {
  std::string finding;
  bool out_of_memory = false;
  std::optional<std::uint64_t> polygons;
  std::optional<std::uint64_t> points;
  std::optional<double> min_height;
  std::optional<double> max_height;
  std::optional<std::uint64_t> voids;
  bool png = false;           // the copy is a PNG picture
  bool tile_missing = false;  // a tile the cell needs is not in the tile folder
  std::string log_failure;
};

// The check of the source's copy, every finding written to `log` as "SOURCE:LINE: ..."
// with the source as the user named it. The tile folder is looked at as the user named
// it: the check runs in this process. `plain`: the quick look's counts, when it was taken
// over the copy's bytes and found them plain.
Preflight PreflightFinding(const std::filesystem::path& copy, const std::string& source,
                           const std::filesystem::path& log, const BatchOptions& options,
                           std::optional<PlainCounts> plain);

// The batch's map beside its record: OUTDIR/batch-map.geojson, batch-map-K-of-N.geojson
// for a shard.
std::string MapName(const BatchOptions& options);

// What the map holds: its cells, outline and state, for the overview picture, and the
// sources left out for want of a cell statement.
struct BatchMap {
  std::vector<OverviewCell> cells;
  std::vector<std::string> left_out;
};

// The overview picture beside the map: batch-map.png, batch-map-K-of-N.png for a shard.
std::string PictureName(const BatchOptions& options);

// The map of the batch's cells as `record` has them, one polygon feature a cell in the
// cell of its source's cell statement, written under a temporary name and renamed when
// complete. Failed() when the map cannot be written.
BatchMap WriteBatchMap(const CellJob& job, const std::vector<Cell>& cells,
                       const std::map<std::string, CellRecord>& record);

// The subcommand's options, from the arguments after its name; a usage error ends the
// tool with its words.
BatchOptions ReadBatchOptions(Args args);

// The subcommand: takes the arguments after its name and returns the exit code.
int RunBatch(Args args, Console& console);
extern const std::string_view kBatchHelp;

}  // namespace korvante::tiles
