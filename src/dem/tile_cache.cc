// The heights of the open tiles: a cache of their blocks, read as the points reach them,
// and the rows the cell covers, read at once where they can be.
#include "dem/tile_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace korvante {

namespace {

// A block also holds the first byte of the next one, so that the two bytes of a sample
// always come from one block. Block k of a tile goes into slot k % kSlots, so the 45
// blocks of a tile never push each other out and a tile holds at most 4 MiB whatever
// file it is.
constexpr std::uint64_t kBlockBytes = 64 * 1024;
constexpr std::uint64_t kBlockRead = kBlockBytes + 1;
constexpr std::size_t kSlots = 64;
constexpr std::uint64_t kNoBlock = std::numeric_limits<std::uint64_t>::max();

struct CachedBlock {
  std::uint64_t index = kNoBlock;  // which block of the file the slot stands for
  // False where the block could not be read (or had no memory): its samples are then
  // read one by one.
  bool readable = false;
  std::unique_ptr<char[]> bytes;   // kBlockRead; bytes past the file's end are 0
};

}  // namespace

// One open tile: its channel, the blocks read so far and the rows read at once.
struct TileBlocks {
  Channel channel = 0;
  std::array<CachedBlock, kSlots> slots;
  std::unique_ptr<unsigned char[]> rows;
  std::size_t rows_size = 0;
  std::uint64_t rows_first = 0;  // where the rows start in the tile, 0-based
};

struct TileCache {
  std::array<TileBlocks, 4> tiles;
};

void TileCacheDelete::operator()(TileCache* cache) const { delete cache; }

namespace {

TileBlocks& TileOf(const HeightSource& heights, int tile) {
  return heights.cache->tiles[static_cast<std::size_t>(tile - 1)];
}

// Reads block `index` of the tile into its slot; a read that fails, or no memory for
// the block, leaves the slot unreadable.
void ReadBlock(const TileBlocks& tile, CachedBlock& block, std::uint64_t index) {
  block.index = index;
  block.readable = false;
  if (!block.bytes) block.bytes.reset(new (std::nothrow) char[kBlockRead]);
  if (!block.bytes) return;
  Failure failure = Failure::None;
  const long long n = ReadAt(tile.channel, index * kBlockBytes, block.bytes.get(), kBlockRead, failure);
  if (n < 0) return;
  // A read stops short only at the end of the file: what lies beyond reads as 0.
  std::memset(block.bytes.get() + n, 0, kBlockRead - static_cast<std::uint64_t>(n));
  block.readable = true;
}

// The two bytes of a sample of a block that could not be read, read on their own.
KORVANTE_NOINLINE void ReadSampleAlone(const TileBlocks& tile, std::uint64_t offset, unsigned char (&bytes)[2],
                                       Place place) {
  char two[2] = {0, 0};
  Failure failure = Failure::None;
  if (ReadAt(tile.channel, offset, two, 2, failure) < 0) FatalError(failure, place);
  bytes[0] = static_cast<unsigned char>(two[0]);
  bytes[1] = static_cast<unsigned char>(two[1]);
}

// Reads the rows of the open tiles that the points of the cell can be read from. False
// when they cannot be read (no memory, a read that fails): every point is then read
// through the cache, and a failure shows where a point's own read meets it.
bool LoadRows(const HeightSource& heights) {
  const CellOrigin& cell = heights.cell;
  // A place grows with X, Y and the drawing area, so the rows that the points of the
  // cell reach lie between those of its north-west and its south-east corner.
  const auto row_of = [](const SamplePlace& at) {
    const std::uint64_t row = (at.ReadPos - 1) / static_cast<std::uint64_t>(kTileRowBytes);
    return row + (at.tile >= 3 ? static_cast<std::uint64_t>(kTileRows) : 0);
  };
  const std::uint64_t top = row_of(LocateSample({0, 0}, {0, 0}, cell, heights.east_open, heights.south_open));
  const std::uint64_t bottom = row_of(LocateSample({256, 256}, {31, 31}, cell, heights.east_open, heights.south_open));
  constexpr auto kRows = static_cast<std::uint64_t>(kTileRows);
  constexpr auto kRowBytes = static_cast<std::uint64_t>(kTileRowBytes);
  const bool open[4] = {true, heights.east_open, heights.south_open, heights.east_open && heights.south_open};
  for (std::size_t k = 0; k < 4; ++k) {
    const bool south = k >= 2;
    if (!open[k] || (south ? bottom < kRows : top >= kRows)) continue;  // no point of the cell there
    const std::uint64_t from = south ? std::max(top, kRows) - kRows : top;
    const std::uint64_t to = south ? bottom - kRows : std::min(bottom, kRows - 1);  // the last row
    const int tile = static_cast<int>(k) + 1;
    if (!LoadTileBytes(heights, tile, from * kRowBytes, static_cast<std::size_t>((to - from + 1) * kRowBytes)))
      return false;
  }
  return true;
}

}  // namespace

HeightSource HeightsOfOpenTiles(const CellOrigin& cell) {
  HeightSource heights;
  heights.read_tiles = true;
  heights.cell = cell;
  heights.east_open = NeedEast(cell);
  heights.south_open = NeedSouth(cell);
  heights.cache.reset(new TileCache);
  for (std::size_t k = 0; k < 4; ++k) heights.cache->tiles[k].channel = kTileChannels[k];
  heights.has_rows = LoadRows(heights);
  if (!heights.has_rows) {
    for (TileBlocks& tile : heights.cache->tiles) {
      tile.rows.reset();
      tile.rows_size = 0;
    }
    return heights;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const TileBlocks& tile = heights.cache->tiles[k];
    if (!tile.rows) continue;
    heights.rows.bytes[k] = tile.rows.get();
    heights.rows.first[k] = tile.rows_first;
    heights.rows.size[k] = tile.rows_size;
  }
  return heights;
}

void ReadTileBytes(const HeightSource& heights, int tile, std::uint64_t pos, unsigned char (&bytes)[2], Place place) {
  KORVANTE_ASSERT(tile >= 1 && tile <= 4 && pos >= 1);
  TileBlocks& blocks = TileOf(heights, tile);
  const std::uint64_t offset = pos - 1;
  const std::uint64_t index = offset / kBlockBytes;
  CachedBlock& block = blocks.slots[index % kSlots];
  if (block.index != index) ReadBlock(blocks, block, index);
  if (!block.readable) return ReadSampleAlone(blocks, offset, bytes, place);
  const char* at = block.bytes.get() + offset % kBlockBytes;
  bytes[0] = static_cast<unsigned char>(at[0]);
  bytes[1] = static_cast<unsigned char>(at[1]);
}

bool LoadTileBytes(const HeightSource& heights, int tile, std::uint64_t first, std::size_t size) {
  TileBlocks& blocks = TileOf(heights, tile);
  blocks.rows.reset();
  blocks.rows_size = 0;
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
  if (!bytes) return false;
  Failure failure = Failure::None;
  const long long n = ReadAt(blocks.channel, first, reinterpret_cast<char*>(bytes.get()), size, failure);
  if (n < 0) return false;
  std::memset(bytes.get() + n, 0, size - static_cast<std::size_t>(n));
  blocks.rows = std::move(bytes);
  blocks.rows_size = size;
  blocks.rows_first = first;
  return true;
}

std::span<const unsigned char> LoadedTileBytes(const HeightSource& heights, int tile) {
  const TileBlocks& blocks = TileOf(heights, tile);
  return {blocks.rows.get(), blocks.rows_size};
}

float SampleHeight(const HeightSource& heights, const PointXY& point, const DrawArea& area) {
  const SamplePlace at = LocateSample(point, area, heights.cell, heights.east_open, heights.south_open);
  unsigned char bytes[2];
  ReadTileBytes(heights, at.tile, at.ReadPos, bytes, places::kSampleRead);
  return HeightFromBytes(bytes[0], bytes[1]);
}

}  // namespace korvante
