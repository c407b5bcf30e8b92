// Reading input files and writing new files through a temporary file and a rename, by the
// platform's exact-name calls: a name reaches the system as the user typed it, on Windows
// made wide by the platform's one rule.
#include "common/files.h"

#include <cerrno>
#include <random>
#include <system_error>

#include "common/tool.h"

namespace korvante::tiles {

namespace fs = std::filesystem;
namespace platform = korvante::platform;

namespace {

// The system's text for an error number, as strerror gives it on either host.
std::string ReasonOf(int number) { return platform::HostErrorWords(number); }

// Each returns 0 or the error number of the failure.
int RenameOver(const fs::path& from, const fs::path& to) { return platform::RenameOver(Shown(from), Shown(to)); }

int LinkNew(const fs::path& from, const fs::path& to) { return platform::LinkNew(Shown(from), Shown(to)); }

int RemoveFile(const fs::path& path) { return platform::RemoveFile(Shown(path)); }

bool EntryExists(const fs::path& path) {
  std::error_code error;
  // symlink_status: a dangling link is still an entry we must not replace.
  return fs::exists(fs::symlink_status(path, error));
}

[[noreturn]] void RefuseExisting(const fs::path& target) {
  Failed(Shown(target) + ": already exists; use --force to replace it");
}


// The folder a file is created in: "." for a bare name.
fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

fs::path PathOf(std::string_view name) { return fs::path(platform::NativeOfName(name)); }

std::string Shown(const fs::path& path) { return platform::NameOfNative(path.native()); }

bool MakeFolder(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::is_directory(status)) return false;
  if (fs::exists(status) || EntryExists(folder)) Failed(Shown(folder) + ": not a directory");
  const int failure = platform::MakeDirectory(Shown(folder));
  if (failure == 0) return true;
  // Made meanwhile by another run: as good as ours, but not ours to remove.
  if (failure == EEXIST && fs::is_directory(folder, error)) return false;
  Failed(Shown(folder) + ": cannot make the folder: " + ReasonOf(failure));
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string ReadRefusal(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status) || fs::is_directory(status)) return std::string();
  const platform::ExactOpened opened = platform::OpenExact(Shown(path));
  if (opened.error != 0) return ReasonOf(opened.error);
  platform::CloseExact(opened.handle);
  return std::string();
}

std::string RemoveEmptyFolder(const fs::path& folder) {
  const int failure = platform::RemoveEmptyDirectory(Shown(folder));
  return failure == 0 ? std::string() : ReasonOf(failure);
}

std::string ReadWholeFile(const fs::path& path, std::string& bytes) {
  bytes.clear();
  std::error_code error;
  if (fs::is_directory(path, error)) return ReasonOf(EISDIR);
  const platform::ExactOpened opened = platform::OpenExact(Shown(path));
  if (opened.error != 0) return ReasonOf(opened.error);
  char piece[16 * 1024];
  int failure = 0;
  long long got = 0;
  while ((got = platform::ReadExact(opened.handle, piece, sizeof piece, failure)) > 0) {
    bytes.append(piece, static_cast<std::size_t>(got));
  }
  platform::CloseExact(opened.handle);
  if (got < 0) bytes.clear();
  return got < 0 ? ReasonOf(failure) : std::string();
}

std::string MakeFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return std::string();
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (std::string why = MakeFolders(parent); !why.empty()) return why;
  }
  const int failure = platform::MakeDirectory(Shown(folder));
  // Made meanwhile by another run: as good as ours.
  if (failure == 0 || (failure == EEXIST && fs::is_directory(folder, error))) return std::string();
  return ReasonOf(failure == EEXIST ? ENOTDIR : failure);
}

std::string FolderEntries(const fs::path& folder, std::vector<fs::path>& entries) {
  entries.clear();
  std::vector<std::string> names;
  if (const int failure = platform::ListFolder(Shown(folder), names); failure != 0) return ReasonOf(failure);
  for (const std::string& name : names) entries.push_back(folder / PathOf(name));
  return std::string();
}

std::string MoveEntry(const fs::path& from, const fs::path& to) {
  const int failure = RenameOver(from, to);
  return failure == 0 ? std::string() : ReasonOf(failure);
}

std::string RemoveOneFile(const fs::path& file) {
  const int failure = RemoveFile(file);
  return failure == 0 ? std::string() : ReasonOf(failure);
}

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
  const platform::ExactOpened opened = platform::OpenExact(Shown(path));
  if (opened.error != 0) Failed(Shown(path) + ": cannot open: " + ReasonOf(opened.error));
  handle_ = opened.handle;
}

InputFile::~InputFile() {
  if (handle_ != platform::kNoHandle) platform::CloseExact(handle_);
}

void InputFile::Read(unsigned char* buffer, std::size_t size) {
  char* into = reinterpret_cast<char*>(buffer);
  while (size > 0) {
    int error = 0;
    const long long got = platform::ReadExact(handle_, into, size, error);
    if (got < 0) Failed(Shown(path_) + ": cannot read: " + ReasonOf(error));
    if (got == 0) Failed(Shown(path_) + ": ended early; was it changed while being read?");
    into += got;
    size -= static_cast<std::size_t>(got);
  }
}

void InputFile::ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  korvante::Failure failure = korvante::Failure::None;
  const long long got = platform::ReadAt(handle_, offset, reinterpret_cast<char*>(buffer), size, failure);
  if (got < 0) {
    Failed(Shown(path_) + ": cannot read at byte " + std::to_string(offset) + ": " +
           std::string(korvante::FailureMessage(failure)));
  }
  if (static_cast<std::size_t>(got) != size) Failed(Shown(path_) + ": ended early; was it changed while being read?");
}

void RefuseSameFile(const fs::path& output, const fs::path& input) {
  std::error_code error;
  // equivalent() compares device and inode, so a link or another spelling is caught.
  if (fs::exists(output, error) && fs::equivalent(output, input, error)) {
    Failed(Shown(output) + ": is the input " + Shown(input) + " itself; give another output name");
  }
}

NewFile::NewFile(const fs::path& target, bool replace) : target_(target), replace_(replace) {
  std::error_code error;
  if (fs::is_directory(target, error)) Failed(Shown(target) + ": is a directory");
  if (!replace && EntryExists(target)) RefuseExisting(target);

  const fs::path directory = FolderOf(target);
  if (!fs::is_directory(directory, error)) {
    Failed(Shown(target) + ": no such directory " + Shown(directory));
  }
  // A hidden name in the same directory, so that the rename stays on one file system.
  std::random_device random;
  for (int attempt = 0; attempt < 16 && handle_ == platform::kNoHandle; ++attempt) {
    fs::path name = ".";
    name += target.filename();
    name += "." + HexText(random()) + ".tmp";
    temporary_ = directory / name;
    // Exclusive: never a file that is already there, not even our own earlier try.
    const platform::ExactOpened made = platform::CreateExclusive(Shown(temporary_));
    if (made.error != 0 && made.error != EEXIST) {
      temporary_.clear();
      Failed(Shown(target) + ": cannot create a file in " + Shown(directory) + ": " + ReasonOf(made.error));
    }
    handle_ = made.handle;
  }
  if (handle_ == platform::kNoHandle) {
    temporary_.clear();
    Failed(Shown(target) + ": cannot find a free temporary name");
  }
}

NewFile::~NewFile() { Discard(); }

void NewFile::Discard() {
  // Closed first: Windows removes no file that is still open.
  if (handle_ != platform::kNoHandle) platform::CloseExact(handle_);
  handle_ = platform::kNoHandle;
  if (!temporary_.empty()) RemoveFile(temporary_);
  temporary_.clear();
}

void NewFile::Write(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return;
  if (const int error = platform::WriteExact(handle_, reinterpret_cast<const char*>(bytes), size)) {
    Discard();
    Failed(Shown(target_) + ": cannot write: " + ReasonOf(error));
  }
}

void NewFile::Close() {
  // A file system that writes late (NFS, a quota) may tell a full disk only here.
  const int error = platform::CloseExact(handle_);
  handle_ = platform::kNoHandle;
  if (error != 0) Failed(Shown(target_) + ": cannot write: " + ReasonOf(error));
}

void NewFile::Commit() {
  try {
    Finish();
  } catch (const ToolError&) {
    // Gone at once, not only when the NewFile goes: the command may go on.
    Discard();
    throw;
  }
}

void NewFile::Finish() {
  Close();
  if (replace_) {
    const int failure = RenameOver(temporary_, target_);
    if (failure != 0) Failed(Shown(target_) + ": cannot replace: " + ReasonOf(failure));
    temporary_.clear();
    return;
  }
  // A rename would replace a target made by someone else since the check; a hard link
  // fails on an existing name instead, so the new file appears only where none is.
  const int link_failure = LinkNew(temporary_, target_);
  if (link_failure == 0) {
    // The file is in place; the destructor tries once more should this removal fail.
    if (RemoveFile(temporary_) == 0) temporary_.clear();
    return;
  }
  if (link_failure == EEXIST || EntryExists(target_)) RefuseExisting(target_);
  // No hard links on this file system: the check above once more, then a rename.
  const int failure = RenameOver(temporary_, target_);
  if (failure != 0) Failed(Shown(target_) + ": cannot create: " + ReasonOf(failure));
  temporary_.clear();
}

}  // namespace korvante::tiles
