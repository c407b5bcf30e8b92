// Reading input files and writing new tiles through a temporary file and a rename.
#include "tile_io.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "tool.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

std::string SystemReason() { return std::strerror(errno); }

bool EntryExists(const fs::path& path) {
  std::error_code error;
  // symlink_status: a dangling link is still an entry we must not replace.
  return fs::exists(fs::symlink_status(path, error));
}

[[noreturn]] void RefuseExisting(const fs::path& target) {
  Failed(Shown(target) + ": already exists; use --force to replace it");
}

std::string HexText(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace

std::string Shown(const fs::path& path) { return path.string(); }

InputFile::InputFile(const fs::path& path) : path_(path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) {
    Failed(Shown(path) + ": cannot open: " +
           (error ? error.message() : std::string("no such file")));
  }
  if (fs::is_directory(status)) Failed(Shown(path) + ": is a directory, not a file");
  if (!fs::is_regular_file(status)) Failed(Shown(path) + ": is not a regular file");
  size_ = fs::file_size(path, error);
  if (error) Failed(Shown(path) + ": cannot read its size: " + error.message());
  file_ = std::fopen(path.string().c_str(), "rb");
  if (file_ == nullptr) Failed(Shown(path) + ": cannot open: " + SystemReason());
}

InputFile::~InputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void InputFile::Read(unsigned char* buffer, std::size_t size) {
  std::size_t got = std::fread(buffer, 1, size, file_);
  if (got == size) return;
  if (std::ferror(file_)) Failed(Shown(path_) + ": cannot read: " + SystemReason());
  Failed(Shown(path_) + ": ended early; was it changed while being read?");
}

TileCorner CornerOfTile(const fs::path& path) {
  TileCorner corner;
  if (!TileCornerOfName(path.filename().string(), corner)) {
    Failed(Shown(path) + ": the name does not say where the tile lies; name it like N47E011B.DEM");
  }
  return corner;
}

std::vector<TileCorner> CornersOfTiles(const std::vector<fs::path>& paths) {
  std::vector<TileCorner> corners;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    corners.push_back(CornerOfTile(paths[i]));
    for (std::size_t other = 0; other < i; ++other) {
      if (corners[other] == corners[i]) {
        Failed(Shown(paths[i]) + ": the same tile as " + Shown(paths[other]) + " (" + TileBaseName(corners[i]) + ")");
      }
    }
  }
  return corners;
}

void CheckTileSize(const InputFile& input, const fs::path& path) {
  if (input.Size() != kTileBytes) {
    Failed(Shown(path) + ": " + std::to_string(input.Size()) + " bytes; a tile has " +
           std::to_string(kTileBytes));
  }
}

void ReadTileRow(InputFile& input, int* heights) {
  unsigned char bytes[kTileRowBytes];
  input.Read(bytes, kTileRowBytes);
  for (std::size_t col = 0; col < static_cast<std::size_t>(kTileSide); ++col) {
    heights[col] = GetSample(&bytes[2 * col]);
  }
}

void RefuseSameFile(const fs::path& output, const fs::path& input) {
  std::error_code error;
  // equivalent() compares device and inode, so a link or another spelling is caught.
  if (fs::exists(output, error) && fs::equivalent(output, input, error)) {
    Failed(Shown(output) + ": is the input " + Shown(input) + " itself; give another output name");
  }
}

NewTile::NewTile(const fs::path& target, bool replace) : target_(target), replace_(replace) {
  std::error_code error;
  if (fs::is_directory(target, error)) Failed(Shown(target) + ": is a directory");
  if (!replace && EntryExists(target)) RefuseExisting(target);

  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  if (!fs::is_directory(directory, error)) {
    Failed(Shown(target) + ": no such directory " + Shown(directory));
  }
  // A hidden name in the same directory, so that the rename stays on one file system.
  std::random_device random;
  for (int attempt = 0; attempt < 16 && file_ == nullptr; ++attempt) {
    temporary_ = directory / ("." + target.filename().string() + "." + HexText(random()) + ".tmp");
    // "x": never open a file that is already there, not even our own earlier try.
    file_ = std::fopen(temporary_.string().c_str(), "wbx");
    if (file_ == nullptr && !EntryExists(temporary_)) {
      Failed(Shown(target) + ": cannot create a file in " + Shown(directory) + ": " +
             SystemReason());
    }
  }
  if (file_ == nullptr) Failed(Shown(target) + ": cannot find a free temporary name");
}

NewTile::~NewTile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

void NewTile::Write(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return;
  if (std::fwrite(bytes, 1, size, file_) != size) {
    Failed(Shown(target_) + ": cannot write: " + SystemReason());
  }
}

void NewTile::Close() {
  // A full disk may show only when the last buffer is flushed.
  bool good = std::fflush(file_) == 0 && !std::ferror(file_);
  std::string reason = good ? std::string() : SystemReason();
  if (std::fclose(file_) != 0 && good) {
    good = false;
    reason = SystemReason();
  }
  file_ = nullptr;
  if (!good) Failed(Shown(target_) + ": cannot write: " + reason);
}

void NewTile::Commit() {
  Close();
  std::error_code error;
  if (replace_) {
    fs::rename(temporary_, target_, error);
    if (error) Failed(Shown(target_) + ": cannot replace: " + error.message());
    committed_ = true;
    return;
  }
  // A rename would replace a target made by someone else since the check; a hard link
  // fails on an existing name instead, so the new tile appears only where none is.
  fs::create_hard_link(temporary_, target_, error);
  if (!error) {
    committed_ = true;
    fs::remove(temporary_, error);
    return;
  }
  if (error == std::errc::file_exists) RefuseExisting(target_);
  // No hard links on this file system: check once more and rename.
  if (EntryExists(target_)) RefuseExisting(target_);
  fs::rename(temporary_, target_, error);
  if (error) Failed(Shown(target_) + ": cannot create: " + error.message());
  committed_ = true;
}

}  // namespace korvante::tiles
