// The folder holds on POSIX: flock on a plain lock file of the folder, never opened through
// a link, and on the folder itself where it can be read.
#include "platform/platform.h"
#include "platform/child_starts.h"
#include "platform/fault_seam.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace korvante::platform {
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

}  // namespace korvante::platform
