// The host system on POSIX: descriptors, DOS-style names mapped onto paths, names found
// without regard to A-Z case, and the terminal for the error report's key wait.
#include "platform/platform.h"
#include "platform/child_starts.h"
#include "platform/fault_seam.h"
#include "platform/host_thread.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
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

bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
unsigned char AsciiLower(unsigned char c) {
  return IsAsciiUpper(c) ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) !=
        AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name equals `component` but for A-Z case: the exact
// spelling wins, otherwise the first match in byte order. Empty when there is none.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!EqualIgnoringAsciiCase(name, component)) continue;
    if (name == component) {
      best = component;
      break;
    }
    if (best.empty() || name < best) best = std::string(name);
  }
  ::closedir(dir);
  return best;
}

// The path of an existing entry for `path`, found component by component without
// regard to A-Z case when the exact path does not exist; the exact path otherwise.
std::string ResolveExisting(const std::string& path) {
  if (path.empty() || PathExists(path)) return path;
  std::string resolved;
  std::size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    const bool last = slash == path.size();
    if (!component.empty()) {
      std::string candidate = resolved + component;
      if (component != "." && component != ".." && !PathExists(candidate)) {
        std::string match = MatchInDirectory(resolved, component);
        if (match.empty()) return path;  // nothing matches: the exact path fails as it is
        candidate = resolved + match;
      }
      resolved = candidate;
    }
    if (last) break;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

// Whether the directory that would hold `path` exists, to tell the two "not found"s apart.
bool ParentMissing(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  struct stat st;
  return ::stat(path.substr(0, slash).c_str(), &st) != 0;
}

// Whether the entry that lstat gave `st` for is a directory or a link to one: to the
// program both are the directory, as they are on Windows.
bool IsDirectoryOrLinkToOne(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return true;
  struct stat target;
  return S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

Opened Fail(int error, const std::string& path) {
  return Opened{kNoHandle, FailureOf(error, error == ENOENT && ParentMissing(path))};
}

// --- console state --------------------------------------------------------------------

struct ConsoleInput {
  char buffer[4096];
  std::size_t start = 0;
  std::size_t end = 0;
  bool ended = false;
};
ConsoleInput console_input;

int tty_checked = 0;  // bit 1: input checked, bit 2: output checked
bool input_is_tty = false;
bool output_is_tty = false;

// The terminal mode to put back when a signal arrives during the key wait.
struct termios saved_mode;
volatile sig_atomic_t mode_saved = 0;
const int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[4];

void RestoreAndReraise(int signal_number) {
  if (mode_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_saved = 0;
  for (std::size_t i = 0; i < 4; ++i) ::sigaction(kRestoreSignals[i], &previous_actions[i], nullptr);
  ::raise(signal_number);
}

}  // namespace

std::string HostPath(std::string_view name) {
  std::string path(name);
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.erase(0, 2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

Opened OpenExisting(std::string_view name) {
  std::string path = HostPath(name);
  if (path.empty()) return Opened{kNoHandle, Failure::BadFileName};
  path = ResolveExisting(path);
  if (const int error = seam::Fault(seam::Call::Open)) return Fail(error, path);
  int fd;
  do {
    // Without O_NONBLOCK a pipe of that name would wait for a writer forever.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno, path);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Only a file is a file: a directory, a pipe or a device never opens for reading.
    ::close(fd);
    return Opened{kNoHandle, Failure::PathFileAccess};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return Opened{fd, Failure::None};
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
  int fd;
  do {
    // Without O_NONBLOCK a pipe of that name would wait for a reader forever.
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EISDIR) return Opened{kNoHandle, Failure::PathFileAccess};
    return Fail(errno, path);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Opened{kNoHandle, Failure::PathFileAccess};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return Opened{fd, Failure::None};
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

long long ReadSome(Handle handle, char* buffer, std::size_t size, Failure& failure) {
  if (const int error = seam::Fault(seam::Call::Read)) {
    failure = FailureOf(error);
    return -1;
  }
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    failure = FailureOf(errno);
    return -1;
  }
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
  if (const int error = seam::Fault(seam::Call::Write)) return FailureOf(error);
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(handle), bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailureOf(errno);
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return Failure::None;
}

Failure Close(Handle handle) {
  // close() is not retried on EINTR: the descriptor is gone either way on Linux.
  if (const int error = seam::Fault(seam::Call::Close)) {
    ::close(static_cast<int>(handle));
    return FailureOf(error);
  }
  if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) return FailureOf(errno);
  return Failure::None;
}

// --- the folder holds ------------------------------------------------------------------

namespace {

// A lock file's lock is had where the file can be made or opened in the folder, which
// needs no right to list it; the folder's own lock where it can be read. The kernel
// drops both with the process, however it ends; a lock file left by a killed run is then
// free for the next run to take and remove.
KorvanteHold working_folder;

// A hold is let go while no child is between its start and its exec (child_starts.h); a
// lock that cannot be waited for is let go at once, as before.
class LetGoAlone {
 public:
  LetGoAlone() {
    try {
      alone_.lock();
    } catch (...) {
    }
  }

 private:
  std::unique_lock<std::shared_mutex> alone_{ChildStarts(), std::defer_lock};
};

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock of `fd` for this process, without waiting; false with errno
// (EWOULDBLOCK: another holds it).
bool LockNow(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// How the lock on a lock file ended.
enum class FileLock {
  Held,   // `fd` holds it
  Taken,  // another process does
  Odd,    // no plain file of the folder is in its place: a directory, a link, a pipe, a
          // file this user may not open
  None,   // no lock to be had: no file can be made there, or no locks on the file system
};

// The lock file opened for its lock: made new, or an existing plain file, never followed
// through a link, never waiting on a pipe, never opened for writing. -1 with `odd` set
// when an entry of that name does not open that way, -1 alone when none can be made.
int OpenLockFile(const std::string& path, bool& created, bool& odd) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  odd = false;
  for (;;) {
    created = true;
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0444);
    if (fd >= 0) {
      // Readable for every user of the folder, whatever the umask: another user's run
      // must be able to open it for its lock.
      ::fchmod(fd, 0444);
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return -1;
    created = false;
    fd = ::open(path.c_str(), kFlags);
    if (fd >= 0) {
      struct stat opened;
      if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) return fd;
      ::close(fd);
      odd = true;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != ENOENT) {
      odd = true;
      return -1;
    }
    // Removed between the two opens by the run that had it: make it anew.
  }
}

FileLock LockFileAt(const std::string& path, int& held) {
  held = -1;
  for (int tries = 0; tries < 100; ++tries) {
    bool created = false;
    bool odd = false;
    const int fd = OpenLockFile(path, created, odd);
    if (fd < 0) return odd ? FileLock::Odd : FileLock::None;
    if (!LockNow(fd)) {
      const bool taken = errno == EWOULDBLOCK;
      // A file system without locks: the file goes again.
      if (!taken && created) ::unlink(path.c_str());
      ::close(fd);
      return taken ? FileLock::Taken : FileLock::None;
    }
    // The run that had the lock removes its file before it lets go: a lock on a file
    // that no longer has the name holds nothing, so the name is tried again.
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameEntry(named, opened)) {
      held = fd;
      return FileLock::Held;
    }
    ::close(fd);
  }
  return FileLock::None;
}

// Only our own empty file goes, and only while the lock still keeps other runs from it;
// a file of that name that holds anything is someone else's and stays.
void UnlockFileAt(const std::string& path, int fd) {
  struct stat opened;
  struct stat named;
  if (::fstat(fd, &opened) == 0 && opened.st_size == 0 && ::lstat(path.c_str(), &named) == 0 &&
      SameEntry(named, opened))
    ::unlink(path.c_str());
  ::close(fd);
}

std::string LockPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace

FolderHoldResult HoldKorvanteFolder(std::string_view folder, KorvanteHold& hold) {
  if (hold.file != kNoHandle || hold.folder != kNoHandle) return FolderHoldResult::Held;
  // As a folder that cannot be held.
  if (seam::Fault(seam::Call::Hold) != 0) return FolderHoldResult::Held;
  const std::string path = LockPath(folder, kFolderLockName);
  int file = -1;
  const FileLock file_lock = LockFileAt(path, file);
  if (file_lock == FileLock::Taken) return FolderHoldResult::Taken;
  if (file_lock == FileLock::Held) {
    hold.file = file;
    hold.lock_file = path;
  }
  const std::string folder_path = folder.empty() ? std::string(".") : std::string(folder);
  int dir;
  do {
    dir = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (dir < 0 && errno == EINTR);
  bool folder_unreadable = dir < 0;
  if (dir >= 0) {
    if (LockNow(dir)) {
      hold.folder = dir;
      return FolderHoldResult::Held;
    }
    const bool taken = errno == EWOULDBLOCK;
    ::close(dir);
    if (taken) {
      LetGoOfKorvanteFolder(hold);
      return FolderHoldResult::Taken;
    }
  }
  if (file_lock != FileLock::Odd || !folder_unreadable) return FolderHoldResult::Held;
  // A folder that cannot be written is no place for another run's files either: it runs
  // unheld and meets the real cause at its first file.
  if (::faccessat(AT_FDCWD, folder_path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return FolderHoldResult::Held;
  return FolderHoldResult::InTheWay;
}

void LetGoOfKorvanteFolder(KorvanteHold& hold) {
  // A hold never taken is not written to: the tool's in-process runs on many threads all
  // let go of a working folder none of them took.
  if (hold.file == kNoHandle && hold.folder == kNoHandle) return;
  const LetGoAlone alone;
  if (hold.file != kNoHandle) UnlockFileAt(hold.lock_file, static_cast<int>(hold.file));
  if (hold.folder != kNoHandle) ::close(static_cast<int>(hold.folder));
  hold = KorvanteHold{};
}

FolderHoldResult HoldWorkingFolder() { return HoldKorvanteFolder(".", working_folder); }

void ReleaseWorkingFolder() { LetGoOfKorvanteFolder(working_folder); }

FolderHoldResult HoldFolder(std::string_view folder, std::string_view lock_name, FolderHold& hold) {
  LetGoOfFolder(hold);
  const std::string path = LockPath(folder, lock_name);
  int fd = -1;
  switch (LockFileAt(path, fd)) {
    case FileLock::Held:
      hold.handle = fd;
      hold.lock_file = path;
      return FolderHoldResult::Held;
    case FileLock::Taken: return FolderHoldResult::Taken;
    case FileLock::Odd: return FolderHoldResult::InTheWay;
    case FileLock::None: return FolderHoldResult::Held;
  }
  return FolderHoldResult::Held;
}

void LetGoOfFolder(FolderHold& hold) {
  if (hold.handle != kNoHandle) {
    const LetGoAlone alone;
    UnlockFileAt(hold.lock_file, static_cast<int>(hold.handle));
  }
  hold = FolderHold{};
}

void ConsoleStart() {
  // Neither a console that went away nor a file past the process's size limit ends the
  // run by a signal: the write fails instead (EPIPE, EFBIG), the console write is given
  // up and the file's is a full disk, reported where it failed.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // A console stream that was closed before the start is the empty device: otherwise the
  // next file opened would take its number, and the console's lines would go into it.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);  // the number was taken meanwhile
    }
  }
  console_input.start = console_input.end = 0;
  console_input.ended = false;
  tty_checked = 0;
}

void ConsoleEnd() {}

void ConsoleWrite(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a console that cannot be written to is not a reason to stop converting
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool ConsoleReadLine(std::string& line) {
  line.clear();
  bool got_any = false;
  for (;;) {
    if (console_input.start == console_input.end) {
      if (console_input.ended) break;
      ssize_t n = ::read(STDIN_FILENO, console_input.buffer, sizeof console_input.buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        console_input.ended = true;
        break;
      }
      console_input.start = 0;
      console_input.end = static_cast<std::size_t>(n);
    }
    got_any = true;
    const char* begin = console_input.buffer + console_input.start;
    const char* stop = console_input.buffer + console_input.end;
    const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin)));
    if (lf == nullptr) {
      line.append(begin, stop);
      console_input.start = console_input.end;
      continue;
    }
    line.append(begin, lf);
    console_input.start = static_cast<std::size_t>(lf - console_input.buffer) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  if (!got_any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool InputIsTerminal() {
  if (!(tty_checked & 1)) {
    input_is_tty = ::isatty(STDIN_FILENO) == 1;
    tty_checked |= 1;
  }
  return input_is_tty;
}

bool OutputIsTerminal() {
  if (!(tty_checked & 2)) {
    output_is_tty = ::isatty(STDOUT_FILENO) == 1;
    tty_checked |= 2;
  }
  return output_is_tty;
}

void ClearScreen() {
  if (OutputIsTerminal()) ConsoleWrite("\x1b[H\x1b[2J");
}

void WaitForKey() {
  struct termios mode;
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  saved_mode = mode;
  mode_saved = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < 4; ++i) ::sigaction(kRestoreSignals[i], &action, &previous_actions[i]);

  struct termios raw = mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  ::usleep(500000);
  // Keys pressed before the message was read do not count.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  console_input.start = console_input.end = 0;
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }

  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_saved = 0;
  for (std::size_t i = 0; i < 4; ++i) ::sigaction(kRestoreSignals[i], &previous_actions[i], nullptr);
}

// --- the job lanes' threads ------------------------------------------------------

namespace host {

struct Sync {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
};

Sync* NewSync() { return new (std::nothrow) Sync; }
void Lock(Sync* sync) { ::pthread_mutex_lock(&sync->lock); }
void Unlock(Sync* sync) { ::pthread_mutex_unlock(&sync->lock); }
void Wait(Sync* sync) { ::pthread_cond_wait(&sync->wake, &sync->lock); }
void WakeAll(Sync* sync) { ::pthread_cond_broadcast(&sync->wake); }

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

void* RunThreadBody(void* start) {
  const ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  what.body(what.argument);
  return nullptr;
}

}  // namespace

bool StartThread(void (*body)(void*), void* argument) {
  if (seam::Fault(seam::Call::Thread) != 0) return false;
  auto* const start = new (std::nothrow) ThreadStart{body, argument};
  if (start == nullptr) return false;
  // The thread takes no signal: one that interrupts the key wait must reach the thread
  // that waits, and every other one ends the process wherever it lands.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, nullptr, RunThreadBody, start) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    delete start;
    return false;
  }
  ::pthread_detach(thread);
  return true;
}

}  // namespace host

}  // namespace korvante::platform
