// One tile as the tool knows it: its layout, its name ("N47E011B.DEM" stands for the
// whole degrees of the tile's south-west corner, 47 N and 11 E), where its samples lie,
// and what every command asks of a tile file before it reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files.h"
#include "dem/dem.h"
#include "io/io.h"

namespace korvante::tiles {

// Whole degrees of a tile's south-west corner: north and east positive.
struct TileCorner {
  int lat = 0;
  int lon = 0;
  friend bool operator==(const TileCorner&, const TileCorner&) = default;
};

// Reads the seven characters of "N47E011" (N or S, 2 digits, E or W, 3 digits, any case).
// False, and `corner` unchanged, for any other text.
bool ReadTileCorner(std::string_view seven, TileCorner& corner);

// The same for a tile's file name, "N47E011B.DEM" in any letter case.
bool TileCornerOfName(std::string_view file_name, TileCorner& corner);

// "N47E011" for the corner 47 N, 11 E.
std::string TileBaseName(const TileCorner& corner);

// The area a tile covers, north edge last for N and first for S: "47..48 N, 11..12 E",
// "6..5 S, 6..5 W".
std::string AreaText(const TileCorner& corner);

// Own letter tests: no locale may change what a tile name is.
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when `text` ends in `tail`, letters compared without regard to case.
bool EndsWithNoCase(std::string_view text, std::string_view tail);

// The tile layout is the program's (dem.h): the tool's own names for it are in the
// types the tool counts in.
inline constexpr int kTileSide = static_cast<int>(korvante::kTileRows);
inline constexpr std::size_t kTileRowBytes = static_cast<std::size_t>(korvante::kTileRowBytes);
inline constexpr std::uintmax_t kTileBytes = korvante::kTileFileBytes;  // 2,884,802
static_assert(kTileRowBytes == 2 * kTileSide && kTileBytes == kTileRowBytes * kTileSide);

// The value that marks a sample without a height.
inline constexpr int kVoid = -32768;

// Reads one tile sample as the program reads it: low byte first, two's complement.
inline int GetSample(const unsigned char* at) { return static_cast<int>(korvante::HeightFromBytes(at[0], at[1])); }

// Stores `height` (-32768..32767) as one tile sample, the inverse of GetSample.
inline void PutSample(unsigned char* at, int height) {
  auto bits = static_cast<std::uint16_t>(height);
  at[0] = static_cast<unsigned char>(bits & 0xFF);
  at[1] = static_cast<unsigned char>(bits >> 8);
}

// The corner of the tile that a file's name stands for; Failed() for a name that does
// not say where the tile lies.
TileCorner CornerOfTile(const std::filesystem::path& path);
// The same for each of `paths`, in their order; Failed() also for one tile given twice.
std::vector<TileCorner> CornersOfTiles(const std::vector<std::filesystem::path>& paths);

// Reads the next row of a tile into `heights` (kTileSide samples).
void ReadTileRow(InputFile& input, int* heights);

// Where samples and tiles lie: the row and column of the sample the program reads for
// a point, and tiles placed side by side by their names, in samples from one corner.

inline constexpr int kSamplesPerDegree = kTileSide - 1;  // neighbouring tiles share their edges

// A sample of a tile: its row from the north edge and its column from the west edge.
struct TileSample {
  int row = 0;
  int column = 0;
};

// The sample a place reads in its tile: ReadPos is the first byte of that sample.
inline TileSample SampleOf(const korvante::SamplePlace& place) {
  const auto sample = static_cast<int>((place.ReadPos - 1) / 2);
  return {sample / kTileSide, sample % kTileSide};
}

// Samples east and south from the north-west corner of `origin`'s tile to that of
// `corner`'s; longitudes are taken the short way round, so that W180 lies east of E179.
struct SampleOffset {
  int x = 0;
  int y = 0;
};
SampleOffset OffsetOf(const TileCorner& corner, const TileCorner& origin);

struct PlacedTile {
  std::filesystem::path path;
  TileCorner corner;
  int x0 = 0;  // its sample (0, 0), east and south of the origin's north-west corner
  int y0 = 0;
};

// Each of `paths` with its corner (`corners`, in the same order), placed from the
// north-west corner of `origin`'s tile.
std::vector<PlacedTile> PlaceTiles(const std::vector<std::filesystem::path>& paths,
                                   const std::vector<TileCorner>& corners, const TileCorner& origin);

// What every command of the tile tool asks of a tile file before it reads it: that it
// has a tile's size, and whether its bytes look swapped; one wording for all of them.

// Why a file of `size` bytes is not a tile ("1000 bytes; a tile has 2884802"); empty
// for a tile's size.
std::string WrongSizeText(std::uintmax_t size);

// Failed() naming `path` when `input` does not have a tile's size.
void RefuseWrongSize(const InputFile& input, const std::filesystem::path& path);

// A piece of the program's code run as a run of its own, to its end, on this thread's
// channels: its files are closed however it ends. The console and the working folder are
// the process's and are left alone, so that several threads can do this at once.
template <class Code>
korvante::RunEnd RunProgramCode(Code&& code) {
  korvante::CloseAllChannelsQuietly();
  return korvante::RunToEnd(std::forward<Code>(code));
}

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
