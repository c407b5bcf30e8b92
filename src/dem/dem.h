// The elevation model: naming the one to four tiles a cell touches, opening them (with
// the directory question when the first is missing), and the height under a point.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "lwm/lwm.h"
#include "text/text.h"

namespace korvante {

// The tiles of the run. DEM1 holds the cell's north-west corner, DEM2 is its east,
// DEM3 its south and DEM4 its south-east neighbour.
struct DemTileSet {
  Text DemDir;
  Text YTile1, YTile2, XTile1, XTile2;
  Text DEM1, DEM2, DEM3, DEM4;
};

inline constexpr Text::size_type kTileNameLength = 12;  // N47E011B.DEM
inline constexpr std::uint64_t kTileFileBytes = 1201 * 2402;  // 2,884,802

// Ends the run (exit 1) with a line naming the tile when its file's length is not a
// tile's: its missing bytes would be read as heights 0. A length that cannot be read
// is let pass, for the reads to meet what is wrong.
void RefuseWrongSizedTile(const Text& name);
// DEMk is read on channel kTileChannels[k - 1], beside the passes' own channels.
inline constexpr Channel kTileChannels[] = {1, 2, 3, 4};

// Builds the four tile names in the default directory from XGeo1 and YGeo1.
void BuildTileNames(const CellOrigin& cell, DemTileSet& tiles);

// Whether the cell reaches past the east or the south edge of DEM1's tile.
bool NeedEast(const CellOrigin& cell);
bool NeedSouth(const CellOrigin& cell);


// A point's place in the cell: degrees east of its west edge and south of its north edge.
struct CellPlace {
  float Xpos = 0;
  float Ypos = 0;
};
inline CellPlace PlaceInCell(const PointXY& point, const DrawArea& area) {
  // 256 units to a sub-cell side, 32 sub-cells to a cell side.
  const double x = static_cast<double>(point.Xp) / 256 + static_cast<double>(area.Xarea);
  const double y = static_cast<double>(point.Yp) / 256 + static_cast<double>(area.Yarea);
  return {static_cast<float>(x * kCellWidth / 32), static_cast<float>(y * kCellHeight / 32)};
}

// Where a point's height is read: the tile (1 to 4) and the 1-based byte position.
struct SamplePlace {
  int tile = 1;
  std::uint64_t ReadPos = 1;
};

inline constexpr double kTileRows = 1201;      // rows of a tile, and rows to a degree
inline constexpr double kTileRowBytes = 2402;  // bytes of a row, and bytes to a degree

// Places a point of the drawing area in the tiles. Points outside the cell are clamped
// to the open tiles, so every point reads a sample of a tile that is open; `east_open` and
// `south_open` tell which are. Inline: it is the work of every height.
inline SamplePlace LocateSample(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                                bool east_open, bool south_open) {
  const CellPlace in_cell = PlaceInCell(point, area);
  // The row and the byte in the row are the floors of these, clamped to the open tiles.
  // Clamping first and taking the floor after gives the same whole numbers, as the
  // bounds are whole, and a clamped place is not negative, so its floor is its whole part.
  const double y = std::clamp((static_cast<double>(in_cell.Ypos) + static_cast<double>(cell.Yoffs)) * kTileRows,
                              0.0, south_open ? 2 * kTileRows - 1 : kTileRows - 1);
  const double x = std::clamp((static_cast<double>(in_cell.Xpos) + static_cast<double>(cell.Xoffs)) * kTileRowBytes,
                              0.0, east_open ? 2 * kTileRowBytes - 1 : kTileRowBytes - 1);
  constexpr auto kRows = static_cast<std::uint32_t>(kTileRows);
  constexpr auto kRowBytes = static_cast<std::uint32_t>(kTileRowBytes);
  const auto PposY = static_cast<std::uint32_t>(y);
  const auto PposX = static_cast<std::uint32_t>(x);
  const bool south = PposY >= kRows;
  const bool east = PposX >= kRowBytes;
  const std::uint32_t row = south ? PposY - kRows : PposY;
  const std::uint32_t offset = east ? PposX - kRowBytes : PposX;
  // An even position is the second byte of a sample: the sample starts one further on.
  return {1 + (east ? 1 : 0) + (south ? 2 : 0), (row * kRowBytes + offset) | 1};
}

// The height stored in a sample's two bytes, low byte first.
inline float HeightFromBytes(unsigned char low, unsigned char high) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8)));
}

// The bytes of the open tiles that the points of the cell are read from, in memory:
// the rows the cell covers, of each open tile.
struct TileRows {
  const unsigned char* bytes[4] = {};  // DEMk's rows at bytes[k - 1], or none
  std::uint64_t first[4] = {};         // where they start in the tile, 0-based
  std::uint64_t size[4] = {};          // how many bytes there are
};

// The blocks of the open tiles read so far (tile_cache.cc).
struct TileCache;
struct TileCacheDelete {
  void operator()(TileCache* cache) const;
};

// Where the first pass takes its heights from: the cell's tiles, open on their channels,
// or none (every height 0), as a default HeightSource is.
struct HeightSource {
  bool read_tiles = false;
  CellOrigin cell;
  bool east_open = false;
  bool south_open = false;
  bool has_rows = false;  // read_tiles, and the cell's rows of the tiles are in `rows`
  TileRows rows;
  std::unique_ptr<TileCache, TileCacheDelete> cache;  // what `rows` points into, and the blocks
};

// The run's heights for the cell: its tiles named, their directory asked for while
// DEM1 is missing, the run ended (exit 1) when a neighbour tile is missing, the tiles
// opened on their channels and the rows the cell covers read into memory where they can
// be (no memory or a failing read only leaves them to be read point by point).
HeightSource OpenHeights(const CellOrigin& cell);
// The same from tiles already named (those of `tiles` that the cell needs), each opened
// at `place`, with no question asked: the tile tool's.
HeightSource OpenHeightsOf(const CellOrigin& cell, const DemTileSet& tiles, Place place);

// Reads the height under a point from the open tiles (two bytes at its ReadPos). A tile
// is read a block at a time as the points reach its blocks; a block that cannot be read
// (or has no memory) leaves each sample in it to be read on its own, so that only a
// failing read of a sample's own two bytes ends the run, with its report at
// kSampleRead.
float SampleHeight(const HeightSource& heights, const PointXY& point, const DrawArea& area);

// A point of the cell: X and Y within the sub-cell, in a drawing area of the cell, as
// every point of a usual source is. Only such points are read from the rows in memory.
inline bool AreaInCell(const DrawArea& area) {
  return area.Xarea >= 0 && area.Xarea <= 31 && area.Yarea >= 0 && area.Yarea <= 31;
}
// X and Y from +0 to 256, seen in their bits: a single's bits grow with its value from
// +0 up, and a negative one, or one that is no number, has bits above 256's.
inline bool PointInSubCell(const PointXY& point) {
  constexpr std::uint32_t k256 = 0x43800000u;
  return std::max(std::bit_cast<std::uint32_t>(point.Xp), std::bit_cast<std::uint32_t>(point.Yp)) <= k256;
}

// SampleHeight from the rows in memory (heights.has_rows), for a point of the cell (AreaInCell
// and PointInSubCell); it cannot fail.
inline float HeightFromRows(const HeightSource& heights, const PointXY& point, const DrawArea& area) {
  const SamplePlace at = LocateSample(point, area, heights.cell, heights.east_open, heights.south_open);
  const auto k = static_cast<std::size_t>(at.tile - 1);
  KORVANTE_ASSERT(heights.rows.bytes[k] != nullptr && at.ReadPos - 1 >= heights.rows.first[k] &&
                  at.ReadPos + 1 <= heights.rows.first[k] + heights.rows.size[k]);
  const unsigned char* const sample = heights.rows.bytes[k] + (at.ReadPos - 1 - heights.rows.first[k]);
  return HeightFromBytes(sample[0], sample[1]);
}

}  // namespace korvante
