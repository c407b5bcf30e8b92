// The tile tool's one check of a tile file: its size, and its byte order.
#include "tile/tile.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "common/tool.h"
#include "dem/dem.h"

namespace korvante::tiles {

namespace {

constexpr korvante::Place kOpenTile{0x7100, 0x0050};

// The tile read as korvante reads it, whole (but every eighth row, which tells the
// byte order as well as all of them); a tile that cannot be read is told where a run
// reads it. Only this thread's channels are started afresh: the check looks at tiles on
// several threads at once.
bool LooksSwapped(const std::string& name) {
  bool swapped = false;
  RunProgramCode([&] {
    korvante::OpenForPositions(korvante::kTileChannels[0], name, kOpenTile);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kTileBytes));
    korvante::Failure failure = korvante::Failure::None;
    if (korvante::ReadAt(korvante::kTileChannels[0], 0, reinterpret_cast<char*>(bytes.data()), bytes.size(), failure) ==
        static_cast<long long>(bytes.size())) {
      ByteOrderTest test;
      std::array<int, kTileSide> heights{};
      for (std::size_t row = 0; row < static_cast<std::size_t>(kTileSide); row += 8) {
        for (std::size_t col = 0; col < heights.size(); ++col) heights[col] = GetSample(&bytes[row * kTileRowBytes + 2 * col]);
        test.AddRow(heights.data(), kTileSide);
      }
      swapped = test.LooksSwapped();
    }
  });
  return swapped;
}

int Swapped(int height) {
  const auto bits = static_cast<std::uint16_t>(height);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits >> 8 | (bits & 0xFF) << 8));
}

}  // namespace

std::string WrongSizeText(std::uintmax_t size) {
  if (size == kTileBytes) return "";
  return std::to_string(size) + " bytes; a tile has " + std::to_string(kTileBytes);
}

void RefuseWrongSize(const InputFile& input, const std::filesystem::path& path) {
  if (input.Size() != kTileBytes) Failed(Shown(path) + ": " + WrongSizeText(input.Size()));
}

TileLook LookForTile(const std::string& name) {
  TileLook look;
  look.found = korvante::LengthOfFile(name, look.size);
  // A file that opens but whose length the host cannot tell is found; korvante reads it.
  if (!look.found && korvante::CanOpenForReading(name)) {
    look.found = true;
    look.size = kTileBytes;
  }
  if (look.sized()) look.swapped = LooksSwapped(name);
  return look;
}

std::string TileLookText(const TileLook& look) {
  if (!look.found) return "missing";
  if (!look.sized()) return "not a tile: " + WrongSizeText(look.size);
  if (look.swapped) return "found, but its " + std::string(kSwappedAdvice);
  return "found";
}

void ByteOrderTest::AddRow(const int* heights, int count) {
  for (int c = 1; c < count; ++c) {
    const int a = heights[c - 1];
    const int b = heights[c];
    if (a != kVoid && b != kVoid) steps_ += static_cast<std::uint64_t>(std::abs(b - a));
    const int sa = Swapped(a);
    const int sb = Swapped(b);
    if (sa != kVoid && sb != kVoid) swapped_steps_ += static_cast<std::uint64_t>(std::abs(sb - sa));
  }
}

bool ByteOrderTest::LooksSwapped() const {
  // Real terrain read in the wrong order jumps by hundreds where it rises by one; a
  // margin of 16 keeps rough, noisy or flat tiles, whose two readings differ less.
  return swapped_steps_ * 16 < steps_;
}

}  // namespace korvante::tiles
