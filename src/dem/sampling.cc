// The height under a point: its place in the tiles, and the two bytes of its sample.
#include "dem/dem.h"

#include <algorithm>

namespace korvante {
namespace {

constexpr double kRows = 1201;        // rows of a tile, and rows to a degree
constexpr double kRowBytes = 2402;    // bytes of a row, and bytes to a degree

}  // namespace

SamplePlace LocateSample(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                         bool east_open, bool south_open) {
  SamplePlace at;
  // 256 units to a sub-cell side, 32 sub-cells to a cell side.
  at.Xpos = static_cast<float>((static_cast<double>(point.Xp) / 256 + static_cast<double>(area.Xarea)) * 0.46875 / 32);
  at.Ypos = static_cast<float>((static_cast<double>(point.Yp) / 256 + static_cast<double>(area.Yarea)) * 0.3515625 / 32);
  double row = Floor((static_cast<double>(at.Ypos) + static_cast<double>(cell.Yoffs)) * kRows);
  double column_byte = Floor((static_cast<double>(at.Xpos) + static_cast<double>(cell.Xoffs)) * kRowBytes);
  // A point outside the cell is held to the open tiles, so every point reads a sample
  // of a tile that is open; points inside the cell are never moved by this.
  row = std::clamp(row, 0.0, south_open ? 2 * kRows - 1 : kRows - 1);
  column_byte = std::clamp(column_byte, 0.0, east_open ? 2 * kRowBytes - 1 : kRowBytes - 1);
  at.PposY = static_cast<float>(row);
  at.PposX = static_cast<float>(column_byte);
  const bool south = row >= kRows;
  const bool east = column_byte >= kRowBytes;
  at.tile = 1 + (east ? 1 : 0) + (south ? 2 : 0);
  const double tile_row = south ? row - kRows : row;
  const double offset = east ? column_byte - kRowBytes : column_byte;
  at.row = static_cast<float>(tile_row);
  at.offset = static_cast<float>(offset);
  // Row and offset are whole numbers far below 2^24, which the singles hold exactly: the
  // position is worked out from them as they are.
  auto pos = static_cast<std::uint64_t>(tile_row * kRowBytes + offset);
  // An even position is the second byte of a sample: the sample starts one further on.
  if (pos % 2 == 0) ++pos;
  at.ReadPos = pos;
  return at;
}

float HeightFromBytes(unsigned char low, unsigned char high) {
  const int value = low + 256 * high;
  return static_cast<float>(value >= 32768 ? value - 65536 : value);
}

float SampleHeight(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                   bool east_open, bool south_open) {
  const SamplePlace at = LocateSample(point, area, cell, east_open, south_open);
  unsigned char bytes[2];
  ReadBytesAt(kTileChannels[at.tile - 1], at.ReadPos, bytes, places::kSampleRead);
  return HeightFromBytes(bytes[0], bytes[1]);
}

}  // namespace korvante
