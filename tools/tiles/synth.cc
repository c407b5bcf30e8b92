// synth: a synthetic tile from a plane A + B*row + C*col, single samples set on top, and
// optionally only its first bytes, for tests and demonstrations.
#include "tiles/tiles.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/tool.h"
#include "tile/tile.h"

namespace korvante::tiles {

// Turns the command line into a job, then computes and writes the tile one row at a time through a
// single row buffer. The arguments are read completely before the output is opened, so a usage
// error never touches an existing file. Each row is built in full, plane first and single samples
// over it, and only then cut to the bytes still wanted. Zero bytes follow when more than a whole
// tile is asked for, and the commit comes after the last write.
const std::string_view kSynthHelp =
    "usage: korvante-tiles synth [--force] [--base A] [--per-row B] [--per-col C]\n"
    "                            [--set ROW,COL=H]... [--length N] OUT.DEM\n"
    "\n"
    "Writes a synthetic tile: sample (ROW, COL) is A + B*ROW + C*COL, clamped to\n"
    "-32768..32767 (ROW 0 is the north edge, COL 0 the west edge). Then each --set,\n"
    "in the order given, sets one sample to H (-32768 is a void). With --length only\n"
    "the first N bytes are written (0 to 2884802, odd allowed): a cut tile; up to\n"
    "5769604, the tile with zero bytes behind it: a file too long to be a tile.\n"
    "\n"
    "options:\n"
    "  --base A          height at row 0, col 0 (default 0)\n"
    "  --per-row B       added for each row southward (default 0)\n"
    "  --per-col C       added for each column eastward (default 0)\n"
    "  --set ROW,COL=H   set one sample: ROW and COL 0..1200, H -32768..32767\n"
    "  --length N        keep only the first N bytes, or add zero bytes up to N\n"
    "  --force           replace an existing OUT.DEM\n"
    "  -h, --help        show this text\n"
    "\n"
    "A, B and C are whole numbers from -2147483648 to 2147483647. An existing file\n"
    "is never replaced without --force. Example:\n"
    "  korvante-tiles synth --base 100 --per-col 1 --set 600,600=-32768 N47E011B.DEM";

namespace {

// Two tiles' bytes: room for a file a byte, a row or a whole tile too long.
constexpr std::uintmax_t kLongestSynth = 2 * kTileBytes;

// ReadSet has checked the ranges, and WriteTile relies on that: `col` is used as an index with no
// further test, and 1200 reaches bytes 2400 and 2401, the last of a row.
struct SetSample {
  int row;
  int col;
  int height;
};

// The defaults describe a complete tile with height 0 everywhere. `sets` keeps the order of the
// command line, which decides between two values for one sample.
struct SynthJob {
  std::int64_t base = 0;
  std::int64_t per_row = 0;
  std::int64_t per_col = 0;
  std::vector<SetSample> sets;
  std::uintmax_t length = kTileBytes;
  bool force = false;
  std::filesystem::path out;
};

// The plane's factors are kept to 32 bits, so A + B*1200 + C*1200 cannot overflow.
std::int64_t ReadFactor(std::string_view option, std::string_view text) {
  std::int64_t value = 0;
  if (!ReadWhole(text, -2147483648LL, 2147483647LL, value)) {
    UsageError(std::string(option) + " " + std::string(text) +
               ": not a whole number from -2147483648 to 2147483647");
  }
  return value;
}

// "ROW,COL=H", nothing else around or between the parts.
SetSample ReadSet(std::string_view text) {
  std::size_t comma = text.find(',');
  std::size_t equals = text.find('=');
  std::int64_t row = 0;
  std::int64_t col = 0;
  std::int64_t height = 0;
  // The order of the tests matters: the positions must be known to exist, with the comma first,
  // before `equals - comma - 1` is a usable length. In "600,600=-32768" the comma is at 3 and the
  // equals sign at 7, so COL is the 3 characters from 4 and H starts at 8.
  bool good = comma != std::string_view::npos && equals != std::string_view::npos &&
              comma < equals &&
              ReadWhole(text.substr(0, comma), 0, kTileSide - 1, row) &&
              ReadWhole(text.substr(comma + 1, equals - comma - 1), 0, kTileSide - 1, col) &&
              ReadWhole(text.substr(equals + 1), -32768, 32767, height);
  if (!good) {
    UsageError("--set " + std::string(text) +
               ": expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767");
  }
  // The casts lose nothing, since the three values have passed their range checks.
  return {static_cast<int>(row), static_cast<int>(col), static_cast<int>(height)};
}

SynthJob ReadJob(Args args) {
  SynthJob job;
  // One flag for each option that may be given once. --force has none, as repeating it changes
  // nothing, and --set has none because its values add up.
  bool base = false, per_row = false, per_col = false, length_given = false;
  std::vector<std::string> outs;
  ArgReader reader(args);
  while (reader.NextOption(outs)) {
    std::string_view arg = reader.Current();
    if (arg == "--force") {
      job.force = true;
    } else if (arg == "--base") {
      reader.Once(base);
      job.base = ReadFactor(arg, reader.Value());
    } else if (arg == "--per-row") {
      reader.Once(per_row);
      job.per_row = ReadFactor(arg, reader.Value());
    } else if (arg == "--per-col") {
      reader.Once(per_col);
      job.per_col = ReadFactor(arg, reader.Value());
    } else if (arg == "--set") {
      job.sets.push_back(ReadSet(reader.Value()));
    } else if (arg == "--length") {
      reader.Once(length_given);
      std::string_view text = reader.Value();
      std::int64_t length = 0;
      if (!ReadWhole(text, 0, static_cast<std::int64_t>(kLongestSynth), length)) {
        UsageError("--length " + std::string(text) + ": not a whole number from 0 to " + std::to_string(kLongestSynth));
      }
      // The lower bound of 0 has been checked, so the change to an unsigned type keeps the value.
      job.length = static_cast<std::uintmax_t>(length);
    } else {
      reader.Unknown();
    }
  }
  // The empty list is refused first, since the later lines read outs[0].
  if (outs.empty()) UsageError("no output file given");
  if (outs.size() > 1) UsageError("more than one output file given");
  if (outs[0].empty()) UsageError("the output file name is empty");
  job.out = PathOf(outs[0]);
  return job;
}

// `left` counts the bytes still to be written and ends both loops; with a length of 0 neither runs
// and the file stays empty.
void WriteTile(const SynthJob& job, NewFile& tile) {
  std::array<unsigned char, kTileRowBytes> row_bytes{};
  std::uintmax_t left = job.length;
  for (int row = 0; row < kTileSide && left > 0; ++row) {
    for (int col = 0; col < kTileSide; ++col) {
      // The sum is made in 64 bits and clamped afterwards. With base 100 and -1000 per row, row
      // 1200 gives -1199900, which becomes -32768: a plane that falls this low writes voids.
      std::int64_t height = job.base + job.per_row * row + job.per_col * col;
      height = std::clamp<std::int64_t>(height, -32768, 32767);
      PutSample(&row_bytes[2 * static_cast<std::size_t>(col)], static_cast<int>(height));
    }
    // This has to follow the plane, which would otherwise overwrite the samples. When two sets
    // name the same sample, the later one wins.
    for (const SetSample& set : job.sets) {
      if (set.row == row) PutSample(&row_bytes[2 * static_cast<std::size_t>(set.col)], set.height);
    }
    // A length of 5001 gives two rows of 2402 bytes and then 197 bytes, which ends in the middle
    // of a sample.
    std::size_t size = static_cast<std::size_t>(std::min<std::uintmax_t>(left, kTileRowBytes));
    tile.Write(row_bytes.data(), size);
    left -= size;
  }
  // The buffer still holds the last row written, so it is cleared before it serves as padding. A
  // length of 2884803 leaves one zero byte to add here.
  row_bytes.fill(0);
  while (left > 0) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uintmax_t>(left, kTileRowBytes));
    tile.Write(row_bytes.data(), size);
    left -= size;
  }
}

}  // namespace

int RunSynth(Args args, Console& console) {
  (void)console;
  SynthJob job = ReadJob(args);
  NewFile tile(job.out, job.force);
  WriteTile(job, tile);
  // Reached only when every row has been written; until then the output is not complete.
  tile.Commit();
  return kExitOk;
}

}  // namespace korvante::tiles
