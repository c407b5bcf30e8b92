// export as the tool runs it: of files as given, or of the done cells of a batch, whose
// records only the batch reads; the layer itself is gis's.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "batch/batch.h"
#include "cli/cli.h"
#include "common/files.h"
#include "common/tool.h"
#include "gis/gis.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// Whether `name` is the record of a batch or of one of its shards: the batch's own
// name for it, so that the rule is kept in one place.
bool IsRecordFile(const std::string& name) {
  if (name == RecordName(BatchOptions{})) return true;
  constexpr std::string_view kHead = "batch-record-", kOf = "-of-", kTail = ".jsonl";
  if (!name.starts_with(kHead) || !name.ends_with(kTail)) return false;
  const std::string_view middle =
      std::string_view(name).substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  const std::size_t of = middle.find(kOf);
  std::int64_t shard = 0, shards = 0;
  if (of == std::string_view::npos || !ReadWhole(middle.substr(0, of), 1, 1 << 30, shard) ||
      !ReadWhole(middle.substr(of + kOf.size()), 1, 1 << 30, shards)) {
    return false;
  }
  BatchOptions options;
  options.shard = static_cast<unsigned>(shard);
  options.shards = static_cast<unsigned>(shards);
  return name == RecordName(options);
}

// The record files in the batch's folder: the shards' in byte order of their names, then
// the whole batch's, whose lines are the later word (shard records merged into it go on
// there).
std::vector<fs::path> RecordFiles(const std::string& out_dir) {
  const fs::path folder = PathOf(out_dir);
  std::error_code error;
  if (!fs::is_directory(folder, error)) Failed(out_dir + (Exists(folder) ? ": not a folder" : ": no such folder"));
  std::vector<std::string> shards;
  bool whole = false;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string name = Shown(entries->path().filename());
    if (!IsRecordFile(name)) continue;
    if (name == RecordName(BatchOptions{})) {
      whole = true;
    } else {
      shards.push_back(name);
    }
  }
  if (error) Failed(out_dir + ": the folder cannot be read: " + error.message());
  std::sort(shards.begin(), shards.end());
  if (whole) shards.push_back(RecordName(BatchOptions{}));
  if (shards.empty()) {
    Failed(out_dir + ": holds no batch record (" + RecordName(BatchOptions{}) +
           " or batch-record-K-of-N.jsonl); give the folder a batch wrote with -o");
  }
  std::vector<fs::path> files;
  for (const std::string& name : shards) files.push_back(folder / PathOf(name));
  return files;
}

// A name the batch gives within a folder: a single file or folder name, never a way out.
// korvante's own name mapping makes a backslash a separator on POSIX, so neither is taken.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The outputs of the done cells of the batch in `out_dir`, in byte order of their
// sources; a failed or stopped cell is left out and counted in `left_out`.
std::vector<ExportFile> DoneCells(const std::string& out_dir, std::size_t& left_out) {
  std::map<std::string, CellRecord> cells;
  for (const fs::path& file : RecordFiles(out_dir)) {
    const std::string refusal = ReadRefusal(file);
    if (!refusal.empty()) Failed(Shown(file) + ": the batch record cannot be read: " + refusal);
    for (auto& [source, record] : ReadRecord(file)) cells[source] = record;
  }
  std::vector<ExportFile> done;
  left_out = 0;
  for (const auto& [source, record] : cells) {
    if (record.state != CellState::Done) {
      ++left_out;
      continue;
    }
    if (!IsPlainName(record.folder) || !IsPlainName(record.output)) {
      Failed(out_dir + ": the record's line for " + source + " names an output outside its cell's folder (" +
             record.folder + ", " + record.output + "); it is not a batch's line");
    }
    const std::string output = Shown(PathOf(out_dir) / PathOf(record.folder) / PathOf(record.output));
    if (!Exists(PathOf(output))) {
      Failed(output + ": the output of the done cell " + source +
             " is missing; run the batch again to convert that cell again");
    }
    done.push_back({output, source});
  }
  if (done.empty()) Failed(out_dir + ": no cell of its batch is done; there is nothing to export");
  return done;
}

}  // namespace

int RunExport(Args args, Console& console) {
  ExportJob job = ReadExportJob(args);
  if (!job.batch) return WriteExport(job, console);
  std::size_t left_out = 0;
  job.files = DoneCells(*job.batch, left_out);
  const int code = WriteExport(job, console);
  if (left_out > 0) {
    console.Out(*job.batch + ": " + std::to_string(left_out) + (left_out == 1 ? " cell" : " cells") +
                " not done (failed or stopped) left out");
  }
  return code;
}

}  // namespace korvante::tiles
