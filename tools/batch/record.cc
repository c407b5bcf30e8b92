// The batch's record: one line of JSON for each cell that ended, appended as it ends, so
// that the file stays true whenever the batch stops; and the checksums it holds.
#include "batch/batch.h"

#include <charconv>
#include <cstring>
#include <cstdio>
#include <vector>

#include "common/json.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// Writes a CellRecord as one flat JSON object and reads it back, and supplies the block-wise line
// reader used for that. RecordLine builds the line field by field through the Append helpers;
// ReadRecordLine first turns a line into a map of names to texts, then converts each text. The two
// sides share field names and the spelling of absent values, so a change to one needs the same
// change to the other. ReadRecord runs the file through FileLines and keeps one record per source,
// the last in the file.
void AppendField(std::string& line, std::string_view name) {
  if (line.size() > 1) line += ", ";
  json::AppendString(line, name);
  line += ": ";
}

void AppendStringField(std::string& line, std::string_view name, std::string_view value) {
  AppendField(line, name);
  json::AppendString(line, value);
}

std::string_view StateName(CellState state) {
  switch (state) {
    case CellState::Done: return "done";
    case CellState::Failed: return "failed";
    case CellState::Stopped: return "stopped";
  }
  // A value outside the enumerators counts as failed, the same choice ReadRecordLine makes for a
  // state it does not know.
  return "failed";
}

// The whole text must be an unsigned decimal number that fits: "12" is taken, while "", "-1",
// "12a" and "null" are refused. For "12a" value has already become 12, so use it only when the
// result is true.
bool ReadCount(const std::string& text, std::uint64_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A file's sum as two fields, NAME_size and NAME_crc32; a file that could not be read
// has size 0 and no digits.
void AppendSum(std::string& line, const std::string& name, const std::optional<FileSum>& sum) {
  AppendField(line, name + "_size");
  line += std::to_string(sum ? sum->size : 0);
  AppendStringField(line, name + "_crc32", sum ? sum->crc32 : std::string());
}

// False means that the fields are missing or malformed. A file recorded as unreadable is a good
// line: the result is true and sum is left empty.
bool ReadSum(std::map<std::string, std::string>& fields, const std::string& name, std::optional<FileSum>& sum) {
  const auto size = fields.find(name + "_size");
  const auto crc32 = fields.find(name + "_crc32");
  if (size == fields.end() || crc32 == fields.end()) return false;
  FileSum read{0, crc32->second};
  if (!ReadCount(size->second, read.size)) return false;
  sum.reset();
  // The digits decide, not the size, because an empty file that was read has size 0 too.
  if (!read.crc32.empty()) sum = read;
  return true;
}

// The name is also the stem of the tile's sum: number 2 gives dem2, dem2_size and dem2_crc32.
std::string TileField(int number) { return "dem" + std::to_string(number); }

// What the run was made from, in a line that has it: the mode, the tile folder, DEM1
// to DEM4 where they were read, and korvante.
void AppendInputs(std::string& line, const CellInputs& inputs) {
  // ReadRecordLine takes the presence of this field as the sign that the line has inputs, so it is
  // written for either mode.
  AppendStringField(line, "mode", inputs.nodem ? "nodem" : "readdem");
  AppendStringField(line, "tiles_from", inputs.tiles_from);
  for (const TileSum& tile : inputs.tiles) {
    AppendStringField(line, TileField(tile.number), tile.name);
    AppendSum(line, TileField(tile.number), tile.sum);
  }
  AppendSum(line, "korvante", inputs.korvante);
}

// Looking up with [] adds an empty text for a missing name, so a line without tiles_from reads as
// an empty folder. Tiles are appended, so inputs must come in without any.
bool ReadInputs(std::map<std::string, std::string>& fields, CellInputs& inputs) {
  const std::string& mode = fields["mode"];
  if (mode != "nodem" && mode != "readdem") return false;
  inputs.nodem = mode == "nodem";
  inputs.tiles_from = fields["tiles_from"];
  for (int number = 1; number <= 4; ++number) {
    const auto name = fields.find(TileField(number));
    // A missing tile is no error: a --nodem line has none.
    if (name == fields.end()) continue;
    TileSum tile{number, name->second, std::nullopt};
    if (!ReadSum(fields, TileField(number), tile.sum)) return false;
    inputs.tiles.push_back(tile);
  }
  return ReadSum(fields, "korvante", inputs.korvante);
}

void AppendCount(std::string& line, std::string_view name, const std::optional<std::uint64_t>& value) {
  AppendField(line, name);
  line += value ? std::to_string(*value) : "null";
}

void AppendHeight(std::string& line, std::string_view name, const std::optional<double>& value) {
  AppendField(line, name);
  line += value ? ShortestText(*value) : "null";
}

// A field a line may lack or hold as null: none then, as for a number that is not one.
std::optional<std::uint64_t> OptionalCount(std::map<std::string, std::string>& fields, const char* name) {
  std::uint64_t value = 0;
  const auto found = fields.find(name);
  if (found == fields.end() || !ReadCount(found->second, value)) return std::nullopt;
  return value;
}

// Unlike a count, a height may have a sign and a fraction: "-3.5" is taken, but "12m" gives none
// because text is left over.
std::optional<double> OptionalHeight(std::map<std::string, std::string>& fields, const char* name) {
  double value = 0;
  const auto found = fields.find(name);
  if (found == fields.end()) return std::nullopt;
  const std::string& text = found->second;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Shard 2 of 4 gets batch-record-2-of-4.jsonl, so shards that share a folder do not write to one
// file. PlanCells keeps cell folders off names of this form through IsRecordName, which must
// follow any change here.
std::string RecordName(const BatchOptions& options) {
  if (options.shards == 0) return "batch-record.jsonl";
  return "batch-record-" + std::to_string(options.shard) + "-of-" + std::to_string(options.shards) + ".jsonl";
}

std::string RecordLine(const CellRecord& record) {
  // The brace has to be there before the first field: AppendField puts a comma once the line is
  // longer than one character. The finished line has no LF of its own.
  std::string line = "{";
  AppendStringField(line, "source", record.source);
  AppendField(line, "size");
  line += std::to_string(record.size);
  AppendStringField(line, "crc32", record.crc32);
  AppendStringField(line, "folder", record.folder);
  AppendStringField(line, "state", StateName(record.state));
  AppendField(line, "exit");
  line += record.exit_code ? std::to_string(*record.exit_code) : "null";
  AppendStringField(line, "reason", record.reason);
  AppendStringField(line, "output", record.output);
  AppendField(line, "output_size");
  line += std::to_string(record.output_size);
  AppendStringField(line, "output_crc32", record.output_crc32);
  AppendCount(line, "polygons", record.polygons);
  AppendCount(line, "points", record.points);
  AppendHeight(line, "min_height", record.min_height);
  AppendHeight(line, "max_height", record.max_height);
  AppendCount(line, "voids", record.voids);
  AppendStringField(line, "start", record.start);
  if (record.inputs) AppendInputs(line, *record.inputs);
  AppendField(line, "seconds");
  char seconds[32];
  // Three decimals are kept, so 12.3456 is written as 12.346.
  std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
  line += seconds;
  line += "}";
  return line;
}

// The fields are gathered in a separate record and handed over at the end, so a refused line
// leaves the caller's record as it was.
bool ReadRecordLine(const std::string& line, CellRecord& record) {
  std::map<std::string, std::string> fields;
  if (!json::ReadFlatObject(line, fields)) return false;
  // Without these the line is refused. The others may be absent and then read as empty or none.
  for (const char* name : {"source", "size", "crc32", "folder", "state", "output", "output_size",
                           "output_crc32"}) {
    if (fields.count(name) == 0) return false;
  }
  CellRecord read;
  read.source = fields["source"];
  read.crc32 = fields["crc32"];
  read.folder = fields["folder"];
  read.reason = fields["reason"];
  read.output = fields["output"];
  read.output_crc32 = fields["output_crc32"];
  if (!ReadCount(fields["size"], read.size) || !ReadCount(fields["output_size"], read.output_size)) return false;
  const std::string& state = fields["state"];
  if (state == "done") {
    read.state = CellState::Done;
  } else if (state == "stopped") {
    read.state = CellState::Stopped;
  } else {
    // An unknown state must not pass for done, or the cell could be kept without a run.
    read.state = CellState::Failed;
  }
  int exit_code = 0;
  const std::string& exit_text = fields["exit"];
  auto [end, error] = std::from_chars(exit_text.data(), exit_text.data() + exit_text.size(), exit_code);
  // The code is set only from a complete number, so null leaves it empty, apart from an exit code
  // of 0.
  if (error == std::errc() && end == exit_text.data() + exit_text.size()) read.exit_code = exit_code;
  const std::string& seconds = fields["seconds"];
  // The result is not looked at: a missing or unreadable time leaves seconds at its initial value
  // and does not cost the line.
  std::from_chars(seconds.data(), seconds.data() + seconds.size(), read.seconds);
  read.polygons = OptionalCount(fields, "polygons");
  read.points = OptionalCount(fields, "points");
  read.min_height = OptionalHeight(fields, "min_height");
  read.max_height = OptionalHeight(fields, "max_height");
  read.voids = OptionalCount(fields, "voids");
  read.start = fields["start"];
  // A line of an older batch has no inputs: its cell is converted again once.
  if (fields.count("mode") != 0) {
    // Inputs that are there but malformed refuse the whole line, unlike inputs that are absent.
    if (!ReadInputs(fields, read.inputs.emplace())) return false;
  }
  record = read;
  return true;
}

std::map<std::string, CellRecord> ReadRecord(const fs::path& file) {
  std::map<std::string, CellRecord> records;
  FileLines lines(Shown(file));
  std::string line;
  while (lines.Next(line)) {
    CellRecord record;
    // A cell that ran again has a later line, which replaces the earlier one. A refused line is
    // skipped and reading goes on; a file that cannot be opened gives an empty map.
    if (ReadRecordLine(line, record)) records[record.source] = record;
  }
  return records;
}

namespace {
// A block of a log or a record: most are read in one.
constexpr std::size_t kLinesBlock = 64 * 1024;
}  // namespace

FileLines::FileLines(const std::string& name) {
  const korvante::platform::Opened opened = korvante::platform::OpenExisting(name);
  failure_ = opened.failure;
  handle_ = opened.handle;
  // After a failed open, Next returns false at once and never reads from the handle.
  ended_ = failure_ != korvante::Failure::None;
}

FileLines::~FileLines() {
  if (handle_ != korvante::platform::kNoHandle) korvante::platform::Close(handle_);
}

// Gives the next line without its LF; a CR stays. The text "a\n\nb" gives "a", "" and "b", then
// false, so an empty line is told from the end by the result alone.
bool FileLines::Next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (at_ == end_) {
      if (ended_) return any;
      if (block_.empty()) block_.resize(kLinesBlock);
      const long long got = korvante::platform::ReadSome(handle_, block_.data(), block_.size(), failure_);
      if (got <= 0) {
        ended_ = true;
        // True here hands out a last line that had no LF. After a failed read that may be a
        // partial line, so a caller that needs the whole file asks failure() once Next returns
        // false.
        return any;
      }
      at_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    any = true;
    const char* const from = block_.data() + at_;
    const auto* const lf = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
    if (lf == nullptr) {
      // The line goes on in the next block: its first part is kept, and the empty block makes the
      // loop read more.
      line.append(from, end_ - at_);
      at_ = end_;
      continue;
    }
    line.append(from, static_cast<std::size_t>(lf - from));
    // The LF is stepped over as well: with "ab\ncd" in the block, at_ goes from 0 to 3, the start
    // of "cd".
    at_ += static_cast<std::size_t>(lf - from) + 1;
    return true;
  }
}

}  // namespace korvante::tiles
