// The tile tool's one check of a tile file: its size, and its byte order.
#include "tile_check.h"

#include <cstdlib>

#include "io/io.h"
#include "tool.h"

namespace korvante::tiles {

namespace {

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
  return look;
}

std::string TileLookText(const TileLook& look) {
  if (!look.found) return "missing";
  if (!look.sized()) return "not a tile: " + WrongSizeText(look.size);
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
