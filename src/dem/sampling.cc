// The height under a point: its place in the tiles, and the two bytes of its sample.
#include "dem/dem.h"

#include <algorithm>

namespace korvante {
namespace {

constexpr double kRows = 1201;        // rows of a tile, and rows to a degree
constexpr double kRowBytes = 2402;    // bytes of a row, and bytes to a degree

}  // namespace

CellPlace PlaceInCell(const PointXY& point, const DrawArea& area) {
  // 256 units to a sub-cell side, 32 sub-cells to a cell side.
  return {static_cast<float>((static_cast<double>(point.Xp) / 256 + static_cast<double>(area.Xarea)) * 0.46875 / 32),
          static_cast<float>((static_cast<double>(point.Yp) / 256 + static_cast<double>(area.Yarea)) * 0.3515625 / 32)};
}

SamplePlace LocateSample(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                         bool east_open, bool south_open) {
  SamplePlace at;
  const CellPlace in_cell = PlaceInCell(point, area);
  double PposY = Floor((static_cast<double>(in_cell.Ypos) + static_cast<double>(cell.Yoffs)) * kRows);
  double PposX = Floor((static_cast<double>(in_cell.Xpos) + static_cast<double>(cell.Xoffs)) * kRowBytes);
  // A point outside the cell is held to the open tiles, so every point reads a sample
  // of a tile that is open; points inside the cell are never moved by this.
  PposY = std::clamp(PposY, 0.0, south_open ? 2 * kRows - 1 : kRows - 1);
  PposX = std::clamp(PposX, 0.0, east_open ? 2 * kRowBytes - 1 : kRowBytes - 1);
  const bool south = PposY >= kRows;
  const bool east = PposX >= kRowBytes;
  at.tile = 1 + (east ? 1 : 0) + (south ? 2 : 0);
  // Row and offset are whole numbers far below 2^24, which a single holds exactly: the
  // position is worked out from them as they are.
  const double row = south ? PposY - kRows : PposY;
  const double offset = east ? PposX - kRowBytes : PposX;
  auto pos = static_cast<std::uint64_t>(row * kRowBytes + offset);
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
