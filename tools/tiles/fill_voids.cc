// fill-voids: a copy of a tile in which every void sample has a height taken from the
// valid samples around it. The whole tile is held in memory (2.9 MB).
#include "tiles/tiles.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tool.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kFillVoidsHelp =
    "usage: korvante-tiles fill-voids [--force] IN.DEM OUT.DEM\n"
    "\n"
    "Writes a copy of the tile IN.DEM in which every void sample (-32768) takes the\n"
    "mean of the valid samples in the smallest square window around it that holds\n"
    "any (3 x 3, 5 x 5, ..., cut at the tile's edges), rounded half away from zero.\n"
    "Only the valid samples of IN.DEM count, never one filled before, so the result\n"
    "does not depend on an order. Reports how many samples were filled.\n"
    "\n"
    "options:\n"
    "  --force     replace an existing OUT.DEM\n"
    "  -h, --help  show this text\n"
    "\n"
    "IN.DEM is never changed, and OUT.DEM may not be IN.DEM under any name. A tile\n"
    "that is nothing but voids is refused. OUT.DEM is written under a temporary name\n"
    "and renamed when complete.";

namespace {

constexpr std::size_t kSide = static_cast<std::size_t>(kTileSide);

// Counts and sums of the valid samples above and left of each point, one row and one
// column wider than the tile, so that any window's total is four look-ups.
struct ValidTotals {
  std::vector<int> count;
  std::vector<long long> sum;

  explicit ValidTotals(const std::vector<int>& heights)
      : count((kSide + 1) * (kSide + 1), 0), sum((kSide + 1) * (kSide + 1), 0) {
    for (std::size_t row = 0; row < kSide; ++row) {
      int row_count = 0;
      long long row_sum = 0;
      for (std::size_t col = 0; col < kSide; ++col) {
        const int height = heights[row * kSide + col];
        if (height != kVoid) {
          ++row_count;
          row_sum += height;
        }
        const std::size_t at = (row + 1) * (kSide + 1) + col + 1;
        count[at] = count[at - (kSide + 1)] + row_count;
        sum[at] = sum[at - (kSide + 1)] + row_sum;
      }
    }
  }

  // Count and sum of the valid samples in rows r0..r1 and columns c0..c1 (inclusive).
  void Window(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1, int& n, long long& s) const {
    const std::size_t w = kSide + 1;
    const std::size_t a = r0 * w + c0, b = r0 * w + c1 + 1, c = (r1 + 1) * w + c0, d = (r1 + 1) * w + c1 + 1;
    n = count[d] - count[b] - count[c] + count[a];
    s = sum[d] - sum[b] - sum[c] + sum[a];
  }
};

// The mean of `n` heights that sum to `s`, rounded half away from zero.
int RoundedMean(long long s, int n) {
  const long long magnitude = (2 * (s < 0 ? -s : s) + n) / (2LL * n);
  return static_cast<int>(s < 0 ? -magnitude : magnitude);
}

struct FillResult {
  long long filled = 0;
  int widest = 0;  // side of the largest window used
};

FillResult FillVoids(std::vector<int>& heights) {
  const ValidTotals totals(heights);
  FillResult result;
  std::vector<int> filled = heights;
  for (std::size_t row = 0; row < kSide; ++row) {
    for (std::size_t col = 0; col < kSide; ++col) {
      if (heights[row * kSide + col] != kVoid) continue;
      // The number of valid samples grows with the window, so the smallest window with
      // any is found by halving; a half-width of 1200 covers the tile from any sample.
      std::size_t low = 1, high = kSide - 1;
      int n = 0;
      long long s = 0;
      while (low < high) {
        const std::size_t half = (low + high) / 2;
        totals.Window(row - std::min(row, half), std::min(kSide - 1, row + half), col - std::min(col, half),
                      std::min(kSide - 1, col + half), n, s);
        if (n > 0) high = half;
        else low = half + 1;
      }
      totals.Window(row - std::min(row, low), std::min(kSide - 1, row + low), col - std::min(col, low),
                    std::min(kSide - 1, col + low), n, s);
      filled[row * kSide + col] = RoundedMean(s, n);
      ++result.filled;
      result.widest = std::max(result.widest, static_cast<int>(2 * low + 1));
    }
  }
  heights.swap(filled);
  return result;
}

}  // namespace

int RunFillVoids(Args args, Console& console) {
  const FileArgs read = ReadFileArgs(args, {.force = true});
  const std::vector<std::filesystem::path>& files = read.files;
  if (files.size() != 2) UsageError("give the input tile and the output tile");
  const std::filesystem::path& in_path = files[0];
  const std::filesystem::path& out_path = files[1];
  if (out_path.empty()) UsageError("the output file name is empty");

  InputFile input(in_path);
  RefuseWrongSize(input, in_path);
  RefuseSameFile(out_path, in_path);
  std::vector<int> heights(kSide * kSide);
  for (std::size_t row = 0; row < kSide; ++row) ReadTileRow(input, &heights[row * kSide]);
  if (std::all_of(heights.begin(), heights.end(), [](int h) { return h == kVoid; })) {
    Failed(Shown(in_path) + ": every sample is a void; there is nothing to fill from");
  }

  NewFile tile(out_path, read.force);
  const FillResult result = FillVoids(heights);
  std::vector<unsigned char> row_bytes(kTileRowBytes);
  for (std::size_t row = 0; row < kSide; ++row) {
    for (std::size_t col = 0; col < kSide; ++col) PutSample(&row_bytes[2 * col], heights[row * kSide + col]);
    tile.Write(row_bytes.data(), row_bytes.size());
  }
  tile.Commit();
  std::string line = Shown(in_path) + " -> " + Shown(out_path) + ": " + std::to_string(result.filled) +
                     (result.filled == 1 ? " void filled" : " voids filled");
  if (result.filled > 0) {
    line += " (largest window " + std::to_string(result.widest) + " x " + std::to_string(result.widest) + ")";
  }
  console.Out(line);
  return kExitOk;
}

}  // namespace korvante::tiles
