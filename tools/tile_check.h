// What every command of the tile tool asks of a tile file before it reads it: that it
// has a tile's size, and whether its bytes look swapped; one wording for all of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tile_io.h"

namespace korvante::tiles {

// Why a file of `size` bytes is not a tile ("1000 bytes; a tile has 2884802"); empty
// for a tile's size.
std::string WrongSizeText(std::uintmax_t size);

// Failed() naming `path` when `input` does not have a tile's size.
void RefuseWrongSize(const InputFile& input, const std::filesystem::path& path);

// A tile as korvante finds it under `name` (its name mapping and letter-case lookup).
struct TileLook {
  bool found = false;      // it opens for reading
  std::uint64_t size = 0;  // its length, when found
  bool swapped = false;    // of a tile's size, its bytes look swapped (ByteOrderTest)
  bool sized() const { return found && size == kTileBytes; }
  bool usable() const { return sized() && !swapped; }
};
// Reads the whole tile, when it has a tile's size, for its byte order.
TileLook LookForTile(const std::string& name);

// "found", "missing", "not a tile: 1000 bytes; a tile has 2884802", or "found, but its
// bytes look swapped ...".
std::string TileLookText(const TileLook& look);

// Whether the samples of a tile read low byte first look like a tile written high byte
// first (a public .hgt renamed): terrain changes little from a sample to the next, so
// the order in which neighbours differ less is the file's.
class ByteOrderTest {
 public:
  // Takes one row of samples, read low byte first.
  void AddRow(const int* heights, int count);
  bool LooksSwapped() const;

 private:
  std::uint64_t steps_ = 0;          // how much neighbours differ, as read
  std::uint64_t swapped_steps_ = 0;  // the same with each sample's bytes swapped
};

// What every command says of a tile that looks swapped, behind "its" or a tile's name.
inline constexpr std::string_view kSwappedAdvice =
    "bytes look swapped (high byte first, as in an .hgt file): make the tile with korvante-tiles convert";

}  // namespace korvante::tiles
