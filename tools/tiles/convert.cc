// convert: public SRTM .hgt tiles (big-endian, 3" or 1"), plain or gzipped, into
// NxxEyyyB.DEM tiles.
#include "tiles/tiles.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/tool.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kConvertHelp =
    "usage: korvante-tiles convert [--force] [-o OUTDIR] INPUT.hgt[.gz]...\n"
    "\n"
    "Turns public SRTM .hgt tiles (big-endian) into korvante tiles, read as they are\n"
    "or straight from a gzipped .hgt.gz (the archive is left as it is). A 3\" input\n"
    "(1201 x 1201 samples, 2884802 bytes) keeps every sample; a 1\" input\n"
    "(3601 x 3601 samples, 25934402 bytes) keeps rows and columns 0, 3, ..., 3600,\n"
    "which are the 3\" sample positions. The output name comes from the input\n"
    "name in any letter case: n47e011.hgt gives N47E011B.DEM.\n"
    "\n"
    "options:\n"
    "  -o OUTDIR   write the tiles into OUTDIR (default: the current directory);\n"
    "              a missing OUTDIR is made (one level, as mkdir makes it)\n"
    "  --force     replace an existing tile of the same name\n"
    "  -h, --help  show this text\n"
    "\n"
    "An existing tile is never replaced without --force, and a failed conversion\n"
    "leaves no tile behind: a damaged or cut-off archive is reported before any\n"
    "tile is written. A .zip is refused: unzip it first. Each input that fails is\n"
    "reported; the others are still converted.";

namespace {

// One arc second tiles have three samples per 3" step; both kinds share the corners.
struct HgtKind {
  std::uintmax_t bytes;
  int side;
  int step;
};
constexpr std::array<HgtKind, 2> kHgtKinds = {{
    {kTileBytes, kTileSide, 1},
    {2ull * 3601 * 3601, 3601, 3},
}};

constexpr std::uintmax_t kLargestHgt = kHgtKinds[1].bytes;

bool IsGzipped(const std::filesystem::path& input) { return EndsWithNoCase(Shown(input.filename()), ".gz"); }

// The tile's name from the input's file name ("n47e011.hgt" and "n47e011.hgt.gz" give
// "N47E011B.DEM").
std::string TileName(const std::filesystem::path& input) {
  std::string name = Shown(input.filename());
  if (EndsWithNoCase(name, ".zip")) {
    Failed(Shown(input) + ": compressed; unpack it first with: unzip " + Shown(input));
  }
  if (IsGzipped(input)) name.resize(name.size() - 3);
  if (!EndsWithNoCase(name, ".hgt")) Failed(Shown(input) + ": not an .hgt or .hgt.gz file");
  std::string base = name.substr(0, name.size() - 4);
  TileCorner corner;
  if (!ReadTileCorner(base, corner)) {
    Failed(Shown(input) + ": '" + base +
           "' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)");
  }
  // The letters as given, in capitals: the name is kept, not rebuilt from the degrees.
  for (char& c : base) c = Upper(c);
  return base + "B.DEM";
}

// The whole of a gzipped .hgt, unpacked through zlib. Inflating stops one byte past the
// largest tile, so no archive can fill the memory. Failed() naming `path` for an archive
// that is not gzip, is damaged (zlib's reason), is cut off, or holds more than that.
std::vector<unsigned char> Gunzip(InputFile& input, const std::filesystem::path& path) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();  // 16: gzip only
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  const auto damaged = [&path](const std::string& why) {
    Failed(Shown(path) + ": the archive is damaged (" + why + "); fetch it again");
  };

  std::array<unsigned char, 1 << 16> piece{};
  std::uintmax_t left = input.Size();
  // Room for a 3" tile and a byte: only a larger archive needs more.
  std::vector<unsigned char> hgt(static_cast<std::size_t>(kHgtKinds[0].bytes + 1));
  std::size_t used = 0;
  bool first = true;
  bool member_ended = false;
  bool padding = false;
  while (true) {
    if (stream.avail_in == 0 && left > 0) {
      const auto size = static_cast<std::size_t>(std::min<std::uintmax_t>(left, piece.size()));
      input.Read(piece.data(), size);
      left -= size;
      stream.next_in = piece.data();
      stream.avail_in = static_cast<uInt>(size);
      // zlib would say "incorrect header check"; a file cut inside these two bytes is
      // cut off, not foreign.
      static constexpr unsigned char kMagic[] = {0x1F, 0x8B};
      if (first && std::memcmp(piece.data(), kMagic, std::min<std::size_t>(size, 2)) != 0) {
        Failed(Shown(path) + ": not a gzip archive");
      }
      first = false;
    }
    if (member_ended) {
      // gzip allows members one after another, and zeros behind the last (padding).
      if (stream.avail_in == 0) break;
      const unsigned char* rest = stream.next_in;
      if (!padding && rest[0] == 0x1F) {
        inflateReset(&stream);
        member_ended = false;
      } else if (std::all_of(rest, rest + stream.avail_in, [](unsigned char b) { return b == 0; })) {
        padding = true;
        stream.avail_in = 0;
        continue;
      } else {
        damaged("bytes behind the end of its data");
      }
    }
    if (used == hgt.size()) {
      if (hgt.size() > kLargestHgt) {
        Failed(Shown(path) + ": unpacks to more than " + std::to_string(kLargestHgt) +
               " bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")");
      }
      hgt.resize(static_cast<std::size_t>(kLargestHgt + 1));
    }
    stream.next_out = hgt.data() + used;
    stream.avail_out = static_cast<uInt>(hgt.size() - used);
    const int result = inflate(&stream, Z_NO_FLUSH);
    used = hgt.size() - stream.avail_out;
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT) damaged(stream.msg != nullptr ? stream.msg : "bad data");
    if (result == Z_STREAM_END) {
      member_ended = true;
    } else if (stream.avail_in == 0 && left == 0 && stream.avail_out > 0) {
      Failed(Shown(path) + ": the archive is cut off before its end; fetch it again");
    }
  }
  hgt.resize(used);
  return hgt;
}

// The bytes of an .hgt: read from the file as they are needed, or unpacked whole from
// a .hgt.gz before anything is written.
class HgtInput {
 public:
  explicit HgtInput(const std::filesystem::path& path) : file_(path), gzipped_(IsGzipped(path)) {
    if (gzipped_) unpacked_ = Gunzip(file_, path);
  }
  bool Gzipped() const { return gzipped_; }
  std::uintmax_t Size() const { return gzipped_ ? unpacked_.size() : file_.Size(); }
  void Read(unsigned char* buffer, std::size_t size) {
    if (gzipped_) {
      std::memcpy(buffer, unpacked_.data() + at_, size);
      at_ += size;
    } else {
      file_.Read(buffer, size);
    }
  }

 private:
  InputFile file_;
  bool gzipped_;
  std::vector<unsigned char> unpacked_;
  std::size_t at_ = 0;
};

// Copies every `step`th row and sample, turning big-endian samples into low byte first.
void ConvertSamples(HgtInput& input, const HgtKind& kind, NewFile& tile) {
  std::vector<unsigned char> in_row(2 * static_cast<std::size_t>(kind.side));
  std::array<unsigned char, kTileRowBytes> out_row{};
  for (int row = 0; row < kind.side; ++row) {
    input.Read(in_row.data(), in_row.size());
    if (row % kind.step != 0) continue;
    for (std::size_t col = 0; col < static_cast<std::size_t>(kTileSide); ++col) {
      std::size_t from = 2 * col * static_cast<std::size_t>(kind.step);
      out_row[2 * col] = in_row[from + 1];
      out_row[2 * col + 1] = in_row[from];
    }
    tile.Write(out_row.data(), out_row.size());
  }
}

void ConvertOne(const std::filesystem::path& input_path, const std::filesystem::path& out_dir,
                bool force, Console& console) {
  std::filesystem::path target = out_dir / TileName(input_path);
  HgtInput input(input_path);
  const HgtKind* kind = nullptr;
  for (const HgtKind& candidate : kHgtKinds) {
    if (candidate.bytes == input.Size()) kind = &candidate;
  }
  if (kind == nullptr) {
    Failed(Shown(input_path) + (input.Gzipped() ? ": unpacks to " : ": ") + std::to_string(input.Size()) +
           " bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")");
  }
  NewFile tile(target, force);
  ConvertSamples(input, *kind, tile);
  tile.Commit();
  console.Out(Shown(input_path) + " -> " + Shown(target));
}

}  // namespace

int RunConvert(Args args, Console& console) {
  const FileArgs read = ReadFileArgs(args, {.force = true, .out = true});
  if (read.files.empty()) UsageError("no input file given");
  // A missing output folder is made, as mkdir makes it; a file in its place is refused.
  const bool made = read.out && MakeFolder(*read.out);
  if (made) console.Out(Shown(*read.out) + ": folder made");

  bool converted = false;
  const int code = ForEachInput("convert", read.files, console, [&](const std::filesystem::path& input) {
    ConvertOne(input, read.out.value_or(std::filesystem::path()), read.force, console);
    converted = true;
  });
  // A command that converted nothing leaves nothing of its own, not even the folder.
  // Told beside "folder made", so that the user looks for no folder that is not there; the
  // inputs' failures are on stderr already.
  if (made && !converted) {
    const std::string reason = RemoveEmptyFolder(*read.out);
    console.Out(Shown(*read.out) + (reason.empty() ? ": folder taken away again, nothing was converted into it"
                                                   : ": folder made for nothing, left: " + reason));
  }
  return code;
}

}  // namespace korvante::tiles
