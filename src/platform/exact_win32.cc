// The tile tool's files on Windows: names made wide by the one rule and taken exactly,
// and each Windows error handed back as the C library's number for it.
#include "platform/platform.h"
#include "platform/fault_seam.h"
#include "platform/win32_host.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::platform {
namespace {

using win32::AsHandle;
using win32::AsPlatformHandle;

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
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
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

// The seam's faults are Windows errors, as the host's own.
int FaultOf(seam::Call call) {
  const int fault = seam::Fault(call);
  return fault == 0 ? 0 : ErrnoOf(static_cast<DWORD>(fault));
}

ExactOpened OpenWith(std::string_view name, seam::Call call, DWORD access, DWORD disposition) {
  std::wstring wide;
  if (!win32::WideName(name, wide)) return ExactOpened{kNoHandle, EINVAL};
  if (const int error = FaultOf(call)) return ExactOpened{kNoHandle, error};
  // Shared as the C library's own opens share, so that a reader elsewhere keeps its file.
  HANDLE handle = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ExactOpened{kNoHandle, LastError()};
  return ExactOpened{AsPlatformHandle(handle), 0};
}

// One call of two names: 0, or why not.
template <class Call>
int OnNames(std::string_view from, std::string_view to, Call call) {
  std::wstring wide_from;
  std::wstring wide_to;
  if (!win32::WideName(from, wide_from) || !win32::WideName(to, wide_to)) return EINVAL;
  if (const int error = FaultOf(seam::Call::Entry)) return error;
  return call(wide_from.c_str(), wide_to.c_str()) ? 0 : LastError();
}

template <class Call>
int OnName(std::string_view name, Call call) {
  std::wstring wide;
  if (!win32::WideName(name, wide)) return EINVAL;
  if (const int error = FaultOf(seam::Call::Entry)) return error;
  return call(wide.c_str()) ? 0 : LastError();
}

}  // namespace

ExactOpened OpenExact(std::string_view name) {
  return OpenWith(name, seam::Call::Open, GENERIC_READ, OPEN_EXISTING);
}

ExactOpened CreateExclusive(std::string_view name) {
  // CREATE_NEW fails on any entry of that name, so nothing is written through a link.
  return OpenWith(name, seam::Call::Create, GENERIC_WRITE, CREATE_NEW);
}

long long ReadExact(Handle handle, char* buffer, std::size_t size, int& error) {
  if ((error = FaultOf(seam::Call::Read)) != 0) return -1;
  DWORD failure = ERROR_SUCCESS;
  const long long got = win32::ReadOnce(handle, buffer, size, failure);
  if (got < 0) error = ErrnoOf(failure);
  return got;
}

int WriteExact(Handle handle, const char* bytes, std::size_t size) {
  if (const int error = FaultOf(seam::Call::Write)) return error;
  const DWORD error = win32::WriteEvery(handle, bytes, size);
  return error == ERROR_SUCCESS ? 0 : ErrnoOf(error);
}

int CloseExact(Handle handle) {
  const int fault = FaultOf(seam::Call::Close);
  const bool closed = CloseHandle(AsHandle(handle)) != 0;
  if (fault != 0) return fault;
  return closed ? 0 : LastError();
}

int RenameOver(std::string_view from, std::string_view to) {
  return OnNames(from, to, [](const wchar_t* a, const wchar_t* b) {
    return MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING) != 0;
  });
}

int LinkNew(std::string_view from, std::string_view to) {
  return OnNames(from, to, [](const wchar_t* a, const wchar_t* b) { return CreateHardLinkW(b, a, nullptr) != 0; });
}

int RemoveFile(std::string_view name) {
  return OnName(name, [](const wchar_t* wide) { return DeleteFileW(wide) != 0; });
}

int MakeDirectory(std::string_view name) {
  return OnName(name, [](const wchar_t* wide) { return CreateDirectoryW(wide, nullptr) != 0; });
}

int RemoveEmptyDirectory(std::string_view name) {
  return OnName(name, [](const wchar_t* wide) { return RemoveDirectoryW(wide) != 0; });
}

int ListFolder(std::string_view folder, std::vector<std::string>& names) {
  names.clear();
  std::wstring wide;
  if (!win32::WideName(folder, wide)) return EINVAL;
  // "C:" alone is the current folder of drive C, as "C:" + "*" reads it.
  if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/' && wide.back() != L':') wide += L'\\';
  wide += L'*';
  if (const int error = FaultOf(seam::Call::List)) return error;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." entry: nothing found there is an empty folder.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastError();
  }
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::Utf8OfWide(name.data(), name.size()));
  } while (FindNextFileW(search, &found) != 0);
  error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 0 : ErrnoOf(error);
}

std::string HostErrorWords(int error) { return std::strerror(error); }

}  // namespace korvante::platform
