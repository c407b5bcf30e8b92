// What a cell's output is made from besides its source (the mode, the tile folder, each
// tile korvante reads and korvante itself), summed once a batch, and whether a done
// cell's record still holds for them.
#include <span>
#include <vector>

#include "batch/batch.h"
#include "common/checksum.h"
#include "io/io.h"
#include "platform/platform.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// The tool's own place, should the program's cell scan stop on the copy.
constexpr korvante::Place kScanCopy{0x7200, 0x0010};

constexpr std::size_t kSumBlock = 256 * 1024;

// The sum of the file korvante opens under `name`, read through the same lookup.
std::optional<FileSum> SumOfProgramFile(const std::string& name) {
  const platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != korvante::Failure::None) return std::nullopt;
  std::vector<char> block(kSumBlock);
  Checksum checksum;
  long long got = 0;
  for (;;) {
    korvante::Failure failure = korvante::Failure::None;
    got = platform::ReadSome(opened.handle, block.data(), block.size(), failure);
    if (got <= 0) break;
    checksum.Add(std::span<const char>(block.data(), static_cast<std::size_t>(got)));
  }
  platform::Close(opened.handle);
  if (got < 0) return std::nullopt;
  return FileSum{checksum.size(), checksum.Text()};
}

std::optional<FileSum> SumOfFile(const fs::path& file) {
  FileSum sum;
  if (!FileChecksum(file, sum.size, sum.crc32)) return std::nullopt;
  return sum;
}

// The cell korvante's scan finds in the copy, on this worker's own channels; none where
// the scan stops (the run stops there too).
std::optional<korvante::CellOrigin> CellOfCopy(const fs::path& copy) {
  const korvante::ThreadChannels own;
  korvante::CellOrigin cell;
  const korvante::RunEnd end = RunProgramCode([&] {
    korvante::OpenForInput(korvante::kChannelRead, Shown(copy), kScanCopy);
    korvante::ScanCellId(cell, korvante::kChannelRead);
  });
  if (RunEnded(end)) return std::nullopt;
  return cell;
}

// The folder korvante takes a cell's tiles from, as it names it: its default one where
// DEM1 opens there, else the one the batch tells it when it asks.
std::string TilesFrom(const CellJob& job, const std::string& dem1) {
  // The default folder is the same for every cell.
  korvante::DemTileSet names;
  korvante::BuildTileNames(korvante::CellOrigin{}, names);
  if (job.tile_answer.empty() || korvante::CanOpenForReading(names.DemDir + dem1)) return names.DemDir;
  return job.tile_answer;
}

std::string TilePrefix(const CellJob& job, const std::string& tiles_from) {
  return tiles_from == job.tile_answer ? TileDirectoryPrefix(tiles_from) : tiles_from;
}

}  // namespace

InputSums::InputSums(const std::string& program) : program_(SumOfFile(PathOf(program))) {}

std::optional<FileSum> InputSums::Tile(const std::string& name) {
  Entry* entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::unique_ptr<Entry>& slot = tiles_[name];
    if (!slot) slot = std::make_unique<Entry>();
    entry = slot.get();
  }
  // A worker that needs the tile while another sums it waits for that sum.
  std::lock_guard<std::mutex> hold(entry->lock);
  if (!entry->summed) {
    entry->sum = SumOfProgramFile(name);
    entry->summed = true;
  }
  return entry->sum;
}

std::optional<CellInputs> InputsOfCopy(const CellJob& job, const fs::path& copy) {
  CellInputs inputs;
  inputs.nodem = job.options->nodem;
  inputs.korvante = job.sums->Program();
  if (inputs.nodem) return inputs;
  const std::optional<korvante::CellOrigin> cell = CellOfCopy(copy);
  if (!cell) return std::nullopt;
  const std::vector<NeededTile> tiles = NeededTiles(*cell);
  inputs.tiles_from = TilesFrom(job, tiles.front().name);
  const std::string prefix = TilePrefix(job, inputs.tiles_from);
  for (const NeededTile& tile : tiles) {
    inputs.tiles.push_back(TileSum{tile.number, tile.name, job.sums->Tile(prefix + tile.name)});
  }
  return inputs;
}

bool InputsUnchangedSince(const CellJob& job, const CellInputs& inputs, const fs::path& copy) {
  std::error_code error;
  const fs::file_time_type copied = fs::last_write_time(copy, error);
  if (error) return false;
  const auto written_before = [&](const fs::path& file) {
    const fs::file_time_type written = fs::last_write_time(file, error);
    return !error && written < copied;
  };
  if (!written_before(PathOf(job.program))) return false;
  const std::string prefix = TilePrefix(job, inputs.tiles_from);
  for (const TileSum& tile : inputs.tiles) {
    // Where the exact name is not the file (another letter case), it is taken as changed.
    if (!written_before(PathOf(platform::HostPath(prefix + tile.name)))) return false;
  }
  return true;
}

std::string WhyConvertAgain(const CellJob& job, const CellRecord& earlier, const fs::path& source,
                            const fs::path& folder) {
  if (!earlier.inputs) return "recorded by an older batch, without its inputs";
  const CellInputs& was = *earlier.inputs;
  if (earlier.output.empty()) return "recorded without its output";
  if (was.nodem != job.options->nodem) return job.options->nodem ? "now --nodem" : "now without --nodem";
  // Where the source is as recorded, its cell and so the names of its tiles are too.
  const std::string tiles_from = was.nodem || was.tiles.empty() ? std::string() : TilesFrom(job, was.tiles.front().name);
  if (tiles_from != was.tiles_from) return "tiles now from " + tiles_from;
  if (!job.sums->Program()) return "korvante cannot be read, so it cannot be told unchanged";
  if (!was.korvante) return "korvante could not be read when it was converted";
  if (job.sums->Program() != was.korvante) return "another korvante";
  const std::optional<FileSum> source_now = SumOfFile(source);
  if (!source_now) return "the source cannot be read";
  if (source_now->size != earlier.size || source_now->crc32 != earlier.crc32) return "the source changed since";
  if (!was.nodem && was.tiles.empty()) return "recorded without its tiles";
  const std::string prefix = TilePrefix(job, tiles_from);
  for (const TileSum& tile : was.tiles) {
    const std::optional<FileSum> now = job.sums->Tile(prefix + tile.name);
    if (!now) return tile.name + " is missing";
    if (now != tile.sum) return tile.name + " changed since";
  }
  const std::optional<FileSum> output_now = SumOfFile(folder / PathOf(earlier.output));
  if (!output_now) return earlier.output + " is missing";
  if (output_now->size != earlier.output_size || output_now->crc32 != earlier.output_crc32) {
    return earlier.output + " changed since";
  }
  return {};
}

}  // namespace korvante::tiles
