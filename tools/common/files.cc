// Reading input files and writing new files through a temporary file and a rename. The
// host's file calls are made here alone: the wide ones on Windows, so that a name outside
// ASCII reaches the system as the user typed it.
#include "common/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <system_error>

#include "common/tool.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

// The system's text for an error number, as strerror gives it on either host.
std::string ReasonOf(int number) { return std::strerror(number); }

std::string SystemReason() { return ReasonOf(errno); }

#ifdef _WIN32

// A Windows error as the error number the C library would set for it, so that both hosts
// give the same reasons ("Permission denied", "No space left on device").
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return ENOSYS;
    default:
      return EIO;
  }
}

int LastError() { return ErrnoOf(GetLastError()); }

std::wstring WideOf(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  if (length == 0) {
    // Bytes that are no UTF-8 are read in the ANSI code page, as korvante reads them.
    code_page = CP_ACP;
    flags = 0;
    length = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), length);
  return wide;
}

std::FILE* OpenForReading(const fs::path& path) { return _wfopen(path.c_str(), L"rb"); }

// A new file of exactly this name, never one that is already there; errno says why not.
std::FILE* CreateFresh(const fs::path& path) {
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    const int saved = errno;
    _close(fd);
    errno = saved;
  }
  return file;
}

// Each returns 0 or the error number of the failure.
int RenameOver(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : LastError();
}

int LinkNew(const fs::path& from, const fs::path& to) {
  return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? 0 : LastError();
}

int RemoveFile(const fs::path& path) { return DeleteFileW(path.c_str()) ? 0 : LastError(); }

int MakeDirectory(const fs::path& path) { return CreateDirectoryW(path.c_str(), nullptr) ? 0 : LastError(); }

int RemoveEmptyDirectory(const fs::path& path) { return RemoveDirectoryW(path.c_str()) ? 0 : LastError(); }

#else

std::FILE* OpenForReading(const fs::path& path) { return std::fopen(path.c_str(), "rb"); }

// "x": never open a file that is already there, not even our own earlier try.
std::FILE* CreateFresh(const fs::path& path) { return std::fopen(path.c_str(), "wbx"); }

int RenameOver(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int LinkNew(const fs::path& from, const fs::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int MakeDirectory(const fs::path& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int RemoveEmptyDirectory(const fs::path& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

#endif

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

#ifdef _WIN32

fs::path PathOf(std::string_view name) { return fs::path(WideOf(name)); }

std::string Utf8OfWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string Shown(const fs::path& path) { return Utf8OfWide(path.native()); }

#else

fs::path PathOf(std::string_view name) { return fs::path(std::string(name)); }

std::string Shown(const fs::path& path) { return path.string(); }

#endif

bool MakeFolder(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::is_directory(status)) return false;
  if (fs::exists(status) || EntryExists(folder)) Failed(Shown(folder) + ": not a directory");
  const int failure = MakeDirectory(folder);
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
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return SystemReason();
  std::fclose(file);
  return std::string();
}

void RemoveEmptyFolder(const fs::path& folder) { RemoveEmptyDirectory(folder); }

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
  file_ = OpenForReading(path);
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

void InputFile::ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  // A long seeks on every host up to 2 GiB, far past any tile.
  if (offset > static_cast<std::uint64_t>(LONG_MAX) || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    Failed(Shown(path_) + ": cannot read at byte " + std::to_string(offset) + ": " + SystemReason());
  }
  Read(buffer, size);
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
  for (int attempt = 0; attempt < 16 && file_ == nullptr; ++attempt) {
    fs::path name = ".";
    name += target.filename();
    name += "." + HexText(random()) + ".tmp";
    temporary_ = directory / name;
    file_ = CreateFresh(temporary_);
    if (file_ == nullptr) {
      const int failure = errno;
      if (failure != EEXIST) {
        temporary_.clear();
        Failed(Shown(target) + ": cannot create a file in " + Shown(directory) + ": " + ReasonOf(failure));
      }
    }
  }
  if (file_ == nullptr) {
    temporary_.clear();
    Failed(Shown(target) + ": cannot find a free temporary name");
  }
}

NewFile::~NewFile() { Discard(); }

void NewFile::Discard() {
  // Closed first: Windows removes no file that is still open.
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) RemoveFile(temporary_);
  temporary_.clear();
}

void NewFile::Write(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return;
  if (std::fwrite(bytes, 1, size, file_) != size) {
    const std::string reason = SystemReason();
    Discard();
    Failed(Shown(target_) + ": cannot write: " + reason);
  }
}

void NewFile::Close() {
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
