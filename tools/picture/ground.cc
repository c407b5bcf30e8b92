// Reading the ground sparsely: per tile, the pixel rows and columns that fall on it, and
// of each row only the span of samples from the first such column to the last.
#include "picture/ground.h"

#include <algorithm>
#include <cstdint>

#include "common/files.h"

namespace korvante::tiles {

namespace {

// The pixels [first, last) whose samples lie in `from` .. `from` + kTileSide - 1.
struct PixelSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  bool empty() const { return first >= last; }
};
PixelSpan PixelsOn(const std::vector<int>& samples, int from) {
  const auto begin = std::lower_bound(samples.begin(), samples.end(), from);
  const auto end = std::upper_bound(begin, samples.end(), from + kTileSide - 1);
  return {static_cast<std::size_t>(begin - samples.begin()), static_cast<std::size_t>(end - samples.begin())};
}

}  // namespace

HeightGrid ReadGround(const std::vector<PlacedTile>& tiles, const GroundSamples& samples) {
  HeightGrid grid;
  grid.width = static_cast<int>(samples.columns.size());
  grid.height = static_cast<int>(samples.rows.size());
  grid.at.assign(samples.columns.size() * samples.rows.size(), kNoHeight);
  std::vector<unsigned char> bytes(kTileRowBytes);
  for (const PlacedTile& tile : tiles) {
    const PixelSpan xs = PixelsOn(samples.columns, tile.x0);
    const PixelSpan ys = PixelsOn(samples.rows, tile.y0);
    if (xs.empty() || ys.empty()) continue;
    InputFile input(tile.path);
    RefuseWrongSize(input, tile.path);
    const int first_column = samples.columns[xs.first] - tile.x0;
    const std::size_t span = 2 * static_cast<std::size_t>(samples.columns[xs.last - 1] - tile.x0 - first_column + 1);
    int read_row = -1;
    for (std::size_t y = ys.first; y < ys.last; ++y) {
      const int row = samples.rows[y] - tile.y0;
      if (row != read_row) {
        input.ReadAt(static_cast<std::uint64_t>(row) * kTileRowBytes + 2 * static_cast<std::uint64_t>(first_column),
                     bytes.data(), span);
        read_row = row;
      }
      int* out = grid.at.data() + y * samples.columns.size();
      for (std::size_t x = xs.first; x < xs.last; ++x) {
        out[x] = GetSample(&bytes[2 * static_cast<std::size_t>(samples.columns[x] - tile.x0 - first_column)]);
      }
    }
  }
  return grid;
}

}  // namespace korvante::tiles
