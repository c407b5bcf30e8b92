// Files on POSIX: descriptors opened, created, read and written for the program, with
// errno turned into the program's failure kinds right after the failing call.
#include "platform/platform.h"
#include "platform/fault_seam.h"
#include "platform/posix_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace korvante::platform {
namespace {

// errno after a failing call, in the program's terms. `directory_missing` tells a
// missing file from a missing directory on the way to it.
Failure FailureOf(int error, bool directory_missing = false) {
  switch (error) {
    case ENOENT: return directory_missing ? Failure::PathNotFound : Failure::FileNotFound;
    case ENOTDIR: return Failure::PathNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return Failure::BadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return Failure::AccessDenied;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Failure::DiskFull;
    case EMFILE:
    case ENFILE: return Failure::TooManyFiles;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return Failure::DriveNotReady;
    case EIO: return Failure::DeviceError;
    case ENOMEM: return Failure::OutOfMemory;
    default: return Failure::PathFileAccess;
  }
}

// Whether the entry that lstat gave `st` for is a directory or a link to one: to the
// program both are the directory, as they are on Windows.
bool IsDirectoryOrLinkToOne(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return true;
  struct stat target;
  return S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

Opened Fail(int error, const std::string& path) {
  return Opened{kNoHandle, FailureOf(error, error == ENOENT && posix::ParentMissing(path))};
}

// Opens `path` with `flags` and keeps it only where it is a file: a directory, a pipe or a
// device never opens as one. O_NONBLOCK while opening, since a pipe of that name would
// wait for its other end forever; `failed` turns the open's errno into the result.
template <class Failed>
Opened OpenPlainFile(const std::string& path, int flags, Failed failed) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Opened{kNoHandle, Failure::PathFileAccess};
  }
  const int kept = ::fcntl(fd, F_GETFL);
  if (kept >= 0) ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK);
  return Opened{fd, Failure::None};
}

}  // namespace

Opened OpenExisting(std::string_view name) {
  std::string path = HostPath(name);
  if (path.empty()) return Opened{kNoHandle, Failure::BadFileName};
  path = posix::ResolveExisting(path);
  if (const int error = seam::Fault(seam::Call::Open)) return Fail(error, path);
  return OpenPlainFile(path, O_RDONLY | O_CLOEXEC, [&](int error) { return Fail(error, path); });
}

Opened CreateNew(std::string_view name) {
  std::string path = HostPath(name);
  if (path.empty()) return Opened{kNoHandle, Failure::BadFileName};
  if (const int error = seam::Fault(seam::Call::Create)) return Fail(error, path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EISDIR || errno == EEXIST) return Opened{kNoHandle, Failure::PathFileAccess};
    return Fail(errno, path);
  }
  return Opened{fd, Failure::None};
}

Opened OpenToAppend(std::string_view name) {
  std::string path = HostPath(name);
  if (path.empty()) return Opened{kNoHandle, Failure::BadFileName};
  if (const int error = seam::Fault(seam::Call::Create)) return Fail(error, path);
  return OpenPlainFile(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, [&](int error) {
    return error == EISDIR ? Opened{kNoHandle, Failure::PathFileAccess} : Fail(error, path);
  });
}

Failure MakeFolders(std::string_view name) {
  const std::string path = HostPath(name);
  if (path.empty()) return Failure::BadFileName;
  if (const int error = seam::Fault(seam::Call::Folder)) return FailureOf(error);
  // Each folder on the way, from the first that is missing: the ones before it are
  // never made, so a folder the user may not write above it is no hindrance.
  std::vector<std::size_t> ends;
  for (std::size_t at = 1; at < path.size(); ++at) {
    if (path[at] == '/' && path[at - 1] != '/') ends.push_back(at);
  }
  if (path.back() != '/') ends.push_back(path.size());
  std::size_t first = ends.size();
  while (first > 0) {
    struct stat st;
    if (::stat(path.substr(0, ends[first - 1]).c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return first == ends.size() ? Failure::PathFileAccess : Failure::PathNotFound;
      break;
    }
    --first;
  }
  for (std::size_t i = first; i < ends.size(); ++i) {
    const std::string folder = path.substr(0, ends[i]);
    if (::mkdir(folder.c_str(), 0777) == 0) continue;
    const int error = errno;
    struct stat st;
    // Made meanwhile by another process: as good as made here.
    if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return error == EEXIST ? Failure::PathFileAccess : FailureOf(error);
  }
  return Failure::None;
}

bool EntryExists(std::string_view name) {
  std::string path = HostPath(name);
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  return !IsDirectoryOrLinkToOne(path, st);
}

FileIdentity IdentityOf(Handle handle) {
  struct stat st;
  if (::fstat(static_cast<int>(handle), &st) != 0) return FileIdentity{};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

bool LengthOf(Handle handle, std::uint64_t& length) {
  struct stat st;
  if (::fstat(static_cast<int>(handle), &st) != 0 || st.st_size < 0) return false;
  length = static_cast<std::uint64_t>(st.st_size);
  return true;
}

Failure RemoveEntry(std::string_view name) {
  std::string path = HostPath(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Failure::None;
  // A directory, or a link to one, is never removed to make room for a file.
  if (IsDirectoryOrLinkToOne(path, st)) return Failure::PathFileAccess;
  if (S_ISREG(st.st_mode)) {
    // A read-only file stays, whoever runs the program: one that nobody may write, as
    // Windows keeps a file with the read-only mark, even from an administrator (access()
    // would let root through); and one that this user may not write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Failure::AccessDenied;
    if (::access(path.c_str(), W_OK) != 0) return FailureOf(errno);
  }
  if (::unlink(path.c_str()) != 0) return FailureOf(errno);
  return Failure::None;
}

bool IdentityOfName(std::string_view name, FileIdentity& identity) {
  std::string path = HostPath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
  return true;
}

namespace posix {

long long ReadOnce(Handle handle, char* buffer, std::size_t size, int& error) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error = errno;
    return -1;
  }
}

int WriteEvery(Handle handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(handle), bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int CloseOnce(Handle handle) {
  return ::close(static_cast<int>(handle)) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace posix

long long ReadSome(Handle handle, char* buffer, std::size_t size, Failure& failure) {
  int error = seam::Fault(seam::Call::Read);
  const long long got = error != 0 ? -1 : posix::ReadOnce(handle, buffer, size, error);
  if (got < 0) failure = FailureOf(error);
  return got;
}

long long ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 Failure& failure) {
  if (const int error = seam::Fault(seam::Call::ReadAt)) {
    failure = FailureOf(error);
    return -1;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(static_cast<int>(handle), buffer + done, size - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = FailureOf(errno);
      return -1;
    }
    if (n == 0) break;  // past the end
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

Failure WriteAll(Handle handle, const char* bytes, std::size_t size) {
  int error = seam::Fault(seam::Call::Write);
  if (error == 0) error = posix::WriteEvery(handle, bytes, size);
  return error == 0 ? Failure::None : FailureOf(error);
}

Failure Close(Handle handle) {
  // close() is not retried on EINTR: the descriptor is gone either way on Linux.
  if (const int error = seam::Fault(seam::Call::Close)) {
    ::close(static_cast<int>(handle));
    return FailureOf(error);
  }
  const int error = posix::CloseOnce(handle);
  return error == 0 ? Failure::None : FailureOf(error);
}

}  // namespace korvante::platform
