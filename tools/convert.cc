// convert: public SRTM .hgt tiles (big-endian, 3" or 1") into NxxEyyyB.DEM tiles.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tile_io.h"
#include "tile_name.h"
#include "tool.h"

namespace korvante::tiles {

// Converts big-endian .hgt tiles into low-byte-first .DEM tiles, one input at a time. RunConvert
// checks the whole command line before it converts anything, then hands the inputs to ConvertOne.
// There the file name gives the output name, the byte size picks an entry of kHgtKinds, and
// ConvertSamples streams rows from the InputFile to a NewTile, which is committed last. Problems
// travel as ToolError: one raised for an input is caught in RunConvert's loop, while a usage error
// ends the command.
const std::string_view kConvertHelp =
    "usage: korvante-tiles convert [--force] [-o OUTDIR] INPUT.hgt...\n"
    "\n"
    "Turns public SRTM .hgt tiles (big-endian) into korvante tiles. A 3\" input\n"
    "(1201 x 1201 samples, 2884802 bytes) keeps every sample; a 1\" input\n"
    "(3601 x 3601 samples, 25934402 bytes) keeps rows and columns 0, 3, ..., 3600,\n"
    "which are the 3\" sample positions. The output name comes from the input\n"
    "name in any letter case: n47e011.hgt gives N47E011B.DEM.\n"
    "\n"
    "options:\n"
    "  -o OUTDIR   write the tiles into OUTDIR (default: the current directory)\n"
    "  --force     replace an existing tile of the same name\n"
    "  -h, --help  show this text\n"
    "\n"
    "An existing tile is never replaced without --force, and a failed conversion\n"
    "leaves no tile behind. Compressed inputs are refused: gunzip or unzip them\n"
    "first. Each input that fails is reported; the others are still converted.";

namespace {

// One arc second tiles have three samples per 3" step; both kinds share the corners.
struct HgtKind {
  std::uintmax_t bytes;
  int side;
  int step;
};
// Both entries must satisfy (side - 1) / step + 1 == kTileSide, because ConvertSamples writes that
// many columns whatever the kind: (3601 - 1) / 3 + 1 = 1201.
constexpr std::array<HgtKind, 2> kHgtKinds = {{
    {kTileBytes, kTileSide, 1},
    {2ull * 3601 * 3601, 3601, 3},
}};

// The tile's name from the input's file name ("n47e011.hgt" gives "N47E011B.DEM").
std::string TileName(const std::filesystem::path& input) {
  std::string name = input.filename().string();
  // The packed endings are tested before ".hgt", so that n47e011.hgt.gz gets the unpacking hint
  // and not the plain "not an .hgt file".
  if (EndsWithNoCase(name, ".gz")) {
    Failed(Shown(input) + ": compressed; unpack it first with: gunzip -k " + Shown(input));
  }
  if (EndsWithNoCase(name, ".zip")) {
    Failed(Shown(input) + ": compressed; unpack it first with: unzip " + Shown(input));
  }
  if (!EndsWithNoCase(name, ".hgt")) Failed(Shown(input) + ": not an .hgt file");
  std::string base = name.substr(0, name.size() - 4);
  // Filled only to validate the name; the degrees are not used afterwards.
  TileCorner corner;
  if (!ReadTileCorner(base, corner)) {
    Failed(Shown(input) + ": '" + base +
           "' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)");
  }
  // The letters as given, in capitals: the name is kept, not rebuilt from the degrees.
  for (char& c : base) c = Upper(c);
  return base + "B.DEM";
}

// Copies every `step`th row and sample, turning big-endian samples into low byte first.
void ConvertSamples(InputFile& input, const HgtKind& kind, NewTile& tile) {
  std::vector<unsigned char> in_row(2 * static_cast<std::size_t>(kind.side));
  std::array<unsigned char, kTileRowBytes> out_row{};
  for (int row = 0; row < kind.side; ++row) {
    // Rows are read in sequence without seeking, so a row that is not kept must still be read
    // before it is skipped.
    input.Read(in_row.data(), in_row.size());
    if (row % kind.step != 0) continue;
    for (std::size_t col = 0; col < static_cast<std::size_t>(kTileSide); ++col) {
      // Byte offset of the kept sample: with step 3 the last column, 1200, starts at byte 7200 of
      // the 7202-byte row.
      std::size_t from = 2 * col * static_cast<std::size_t>(kind.step);
      // The high byte comes first in the input, so the pair is swapped: 01 F4 (500) is written as
      // F4 01.
      out_row[2 * col] = in_row[from + 1];
      out_row[2 * col + 1] = in_row[from];
    }
    tile.Write(out_row.data(), out_row.size());
  }
}

void ConvertOne(const std::filesystem::path& input_path, const std::filesystem::path& out_dir,
                bool force, Console& console) {
  std::filesystem::path target = out_dir / TileName(input_path);
  InputFile input(input_path);
  const HgtKind* kind = nullptr;
  for (const HgtKind& candidate : kHgtKinds) {
    if (candidate.bytes == input.Size()) kind = &candidate;
  }
  if (kind == nullptr) {
    Failed(Shown(input_path) + ": " + std::to_string(input.Size()) +
           " bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")");
  }
  // Opened once the name and size are accepted, so a refused input does not get as far as the
  // output.
  NewTile tile(target, force);
  ConvertSamples(input, *kind, tile);
  // An exception while copying skips this call, so a partly written tile is not committed.
  tile.Commit();
  console.Out(Shown(input_path) + " -> " + Shown(target));
}

}  // namespace

int RunConvert(Args args, Console& console) {
  bool force = false;
  std::optional<std::filesystem::path> out_dir;
  std::vector<std::filesystem::path> inputs;
  ArgReader reader(args);
  while (reader.Next()) {
    if (!reader.IsOption()) {
      inputs.emplace_back(reader.Current());
    } else if (reader.Current() == "--force") {
      force = true;
    } else if (reader.Current() == "-o") {
      if (out_dir) UsageError("option -o given twice");
      out_dir = std::filesystem::path(reader.Value());
    } else {
      reader.Unknown();
    }
  }
  if (inputs.empty()) UsageError("no input file given");
  if (out_dir) {
    std::error_code error;
    // The error_code overloads return false instead of throwing, so a folder that cannot be
    // examined ends in a ToolError too.
    if (!std::filesystem::is_directory(*out_dir, error)) {
      bool exists = std::filesystem::exists(*out_dir, error);
      Failed(Shown(*out_dir) + (exists ? ": not a directory" : ": no such directory"));
    }
  }

  int code = kExitOk;
  for (const std::filesystem::path& input : inputs) {
    try {
      // Without -o the folder is an empty path, and joining a name to it leaves the bare name,
      // relative to the current directory.
      ConvertOne(input, out_dir.value_or(std::filesystem::path()), force, console);
    } catch (const ToolError& error) {
      // One input's failure does not stop the others; the run still ends with exit 1.
      console.Err(std::string(kToolName) + " convert: " + error.message);
      // Stays set when later inputs succeed.
      code = kExitFailed;
    }
  }
  return code;
}

}  // namespace korvante::tiles
