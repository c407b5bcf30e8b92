// The tile tool's files on POSIX: names taken exactly as given, and errno handed back as
// it is, for the tool's own words.
#include "platform/platform.h"
#include "platform/fault_seam.h"
#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace korvante::platform {
namespace {

// The path for a name, or false where a NUL would cut it short.
bool PathOf(std::string_view name, std::string& path) {
  for (const char c : name)
    if (c == '\0') return false;
  path.assign(name);
  return true;
}

// The name is checked before the seam is asked, so a name refused with EINVAL is never counted as
// a call of its kind. A signal that interrupts open() only repeats it.
ExactOpened OpenWith(std::string_view name, seam::Call call, int flags) {
  std::string path;
  if (!PathOf(name, path)) return ExactOpened{kNoHandle, EINVAL};
  if (const int error = seam::Fault(call)) return ExactOpened{kNoHandle, error};
  int fd;
  do {
    // 0666 counts only where O_CREAT is among the flags, and the process's umask still takes bits
    // from it.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ExactOpened{kNoHandle, errno};
  return ExactOpened{fd, 0};
}

// One call of two names: 0, or why not.
template <class Call>
int OnNames(std::string_view from, std::string_view to, Call call) {
  std::string from_path;
  std::string to_path;
  // Both names must pass before the seam counts one Entry call, so a bad second name also leaves
  // the count alone.
  if (!PathOf(from, from_path) || !PathOf(to, to_path)) return EINVAL;
  if (const int error = seam::Fault(seam::Call::Entry)) return error;
  return call(from_path.c_str(), to_path.c_str()) == 0 ? 0 : errno;
}

template <class Call>
int OnName(std::string_view name, Call call) {
  std::string path;
  if (!PathOf(name, path)) return EINVAL;
  if (const int error = seam::Fault(seam::Call::Entry)) return error;
  return call(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

ExactOpened OpenExact(std::string_view name) { return OpenWith(name, seam::Call::Open, O_RDONLY); }

ExactOpened CreateExclusive(std::string_view name) {
  // O_EXCL: never a file that is already there, nor one through a link of that name.
  return OpenWith(name, seam::Call::Create, O_WRONLY | O_CREAT | O_EXCL);
}

long long ReadExact(Handle handle, char* buffer, std::size_t size, int& error) {
  // This also clears `error` to 0 when no fault is due; ReadOnce sets it only when it fails. A
  // result of 0 is the end of the file, not an error.
  error = seam::Fault(seam::Call::Read);
  return error != 0 ? -1 : posix::ReadOnce(handle, buffer, size, error);
}

int WriteExact(Handle handle, const char* bytes, std::size_t size) {
  if (const int error = seam::Fault(seam::Call::Write)) return error;
  // Short writes are carried on until all of `size` is out, so after an error some of the bytes
  // may already be in the file.
  return posix::WriteEvery(handle, bytes, size);
}

int CloseExact(Handle handle) {
  // The descriptor is closed even when a fault is reported, so a test's fault does not leak it.
  if (const int error = seam::Fault(seam::Call::Close)) {
    ::close(static_cast<int>(handle));
    return error;
  }
  return posix::CloseOnce(handle);
}

int RenameOver(std::string_view from, std::string_view to) { return OnNames(from, to, ::rename); }

// Unlike rename, link never replaces: an existing `to` gives EEXIST.
int LinkNew(std::string_view from, std::string_view to) { return OnNames(from, to, ::link); }

int RemoveFile(std::string_view name) { return OnName(name, ::unlink); }

int MakeDirectory(std::string_view name) {
  return OnName(name, [](const char* path) { return ::mkdir(path, 0777); });
}

int RemoveEmptyDirectory(std::string_view name) { return OnName(name, ::rmdir); }

// After a failure partway, `names` keeps the entries read so far, so look at the result first. The
// order is the directory's own, unsorted.
int ListFolder(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  std::string path;
  if (!PathOf(folder, path)) return EINVAL;
  // opendir("") would fail with ENOENT; an empty name means the current folder here.
  if (path.empty()) path = ".";
  if (const int error = seam::Fault(seam::Call::List)) return error;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  // readdir returns null both at the end and on an error, and only a changed errno tells them
  // apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    // Storing the name may have touched errno, which would make a normal end look like a failure.
    errno = 0;
  }
  // Kept before closedir, which may set errno itself.
  const int error = errno;
  ::closedir(dir);
  return error;
}

std::string HostErrorWords(int error) { return std::strerror(error); }

NativeName NativeOfName(std::string_view name) { return NativeName(name); }

std::string NameOfNative(const NativeName& native) { return native; }

}  // namespace korvante::platform
