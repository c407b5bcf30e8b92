// batch: many sources converted by the real korvante, each in a folder of its own, some
// at a time, with a record of every cell so that a stopped batch goes on where it was.
// The parts: the cells and their folders (batch_plan.cc), the record (batch_record.cc),
// one cell's run (batch_cell.cc), the screen (batch_status.cc), and the loop (batch.cc).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "check_quick.h"
#include "platform/process.h"
#include "tile_io.h"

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
  unsigned shard = 0;                 // --shard K/N: K from 1 to N, 0 without
  unsigned shards = 0;
};

// One source of the batch and the folder under OUTDIR that is its own.
struct Cell {
  std::string source;
  std::string folder;
  // The other sources of the same name, whose folders are told apart by a number.
  std::vector<std::string> namesakes;
};

// Every source once, in byte order of its name as given, each with its folder: the
// source's name without its extension, and for the second and later source of the same
// name (letter case aside) that name with "-2", "-3", ... behind it.
std::vector<Cell> PlanCells(std::vector<std::string> sources);

// The cells of shard K of N: the K-th, (K+N)-th, ... of `cells` (K from 1).
std::vector<Cell> ShardCells(const std::vector<Cell>& cells, unsigned shard, unsigned shards);

enum class CellState { Done, Failed, Stopped };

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
};

// The record's file in OUTDIR: one for the whole batch, one for each shard.
std::string RecordName(const BatchOptions& options);

// The record line of a cell (JSON, no line end), and back; false for a line that is not
// one (a line cut off by a power cut, say).
std::string RecordLine(const CellRecord& record);
bool ReadRecordLine(const std::string& line, CellRecord& record);

// The last record line of each source in the file; empty when there is none.
std::map<std::string, CellRecord> ReadRecord(const std::filesystem::path& file);

// CRC-32 and size of a file; false when it cannot be read.
bool FileChecksum(const std::filesystem::path& file, std::uint64_t& size, std::string& crc32);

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
};

// What became of one cell: its record, and whether it was already done before.
struct CellOutcome {
  CellRecord record;
  bool skipped = false;       // done before, source unchanged: not run again
  bool adopted = false;       // a run that finished before the batch stopped, now recorded
  bool elsewhere = false;     // not run: another batch held its folder
  bool held = false;          // not run: a korvante run the batch did not start held it
};

// Runs one cell to its end; its child is kept in `slot` while it runs.
CellOutcome RunCell(const CellJob& job, const Cell& cell, RunningSlot& slot);

struct Console;

// What the batch shows while it runs: on a terminal one status line redrawn in place
// (at most ten times a second), elsewhere one line for each cell that ends.
class BatchScreen {
 public:
  BatchScreen(Console& console, bool terminal, std::size_t cells, std::string out_dir);
  // A cell ended: counted, and told in a line of its own where there is no status line.
  void Ended(const Cell& cell, const CellOutcome& outcome);
  void SetRunning(std::size_t running) { running_ = running; }
  // Redraws the status line when a tenth of a second has passed since the last time.
  void Tick();
  // A line of its own, above the status line.
  void Say(std::string_view line);
  // The end: the status line cleared, each failed cell with its reason, the counts and
  // the time.
  void Summary(const std::vector<Cell>& cells, bool stopped);

  std::size_t Failed() const { return failed_.size(); }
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
  std::vector<std::pair<std::string, std::string>> failed_;  // source, reason and log
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
  std::size_t drawn_width_ = 0;
};

// The check's first error on the source's copy, with its line; empty when it has none.
// The tile folder is looked at as the user named it: the check runs in this process.
// `plain`: the quick look's counts, when it was taken over the copy's bytes and found
// them plain.
std::string PreflightFinding(const std::filesystem::path& copy, const BatchOptions& options,
                             std::optional<PlainCounts> plain);

}  // namespace korvante::tiles
