// Files on Windows: handles of the wide Win32 calls, opened, created, read and written for
// the program, each Windows error turned into the program's failure kinds at once.
#include "platform/platform.h"
#include "platform/fault_seam.h"
#include "platform/win32_host.h"

#include <windows.h>

#include <string>
#include <vector>

namespace korvante::platform {
namespace {

using win32::AsHandle;
using win32::AsPlatformHandle;
using win32::ChunkOf;
using win32::FailureOf;
using win32::IsDirectory;
using win32::WideName;

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

// Opens `wide` and keeps it only where it is a file on a disk: a device (CON, NUL, COM1)
// or a pipe never opens as one, and a directory, which refuses as "access denied", is no
// file to the program either.
Opened OpenDiskFile(const std::wstring& wide, DWORD access, DWORD share, DWORD disposition) {
  HANDLE handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failure failure = FailureOf(GetLastError());
    if (failure == Failure::AccessDenied && IsDirectory(wide)) failure = Failure::PathFileAccess;
    return Opened{kNoHandle, failure};
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Opened{kNoHandle, Failure::PathFileAccess};
  }
  return Opened{AsPlatformHandle(handle), Failure::None};
}

}  // namespace

Opened OpenExisting(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return Opened{kNoHandle, Failure::BadFileName};
  if (const int error = seam::Fault(seam::Call::Open)) return Opened{kNoHandle, FailureOf(static_cast<DWORD>(error))};
  // Windows matches names without regard to case by itself.
  return OpenDiskFile(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

Opened CreateNew(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return Opened{kNoHandle, Failure::BadFileName};
  if (const int error = seam::Fault(seam::Call::Create)) return Opened{kNoHandle, FailureOf(static_cast<DWORD>(error))};
  // CREATE_NEW fails on any entry of that name, so nothing is written through a link.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Failure failure = FailureOf(error);
    // An entry in the way (a file, or a directory that refuses as "access denied") is
    // not a refusal of the name.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
        (failure == Failure::AccessDenied && IsDirectory(wide))) {
      failure = Failure::PathFileAccess;
    }
    return Opened{kNoHandle, failure};
  }
  return Opened{AsPlatformHandle(handle), Failure::None};
}

Opened OpenToAppend(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return Opened{kNoHandle, Failure::BadFileName};
  if (const int error = seam::Fault(seam::Call::Create)) return Opened{kNoHandle, FailureOf(static_cast<DWORD>(error))};
  // Append data alone: every write goes to the end, whatever was read before it.
  return OpenDiskFile(wide, FILE_APPEND_DATA | GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
}

Failure MakeFolders(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return Failure::BadFileName;
  if (const int error = seam::Fault(seam::Call::Folder)) return FailureOf(static_cast<DWORD>(error));
  // Each folder on the way, from the first that is missing (a drive or a share is never
  // made).
  std::vector<std::size_t> ends;
  for (std::size_t at = 1; at < wide.size(); ++at) {
    if ((wide[at] == L'\\' || wide[at] == L'/') && wide[at - 1] != L'\\' && wide[at - 1] != L'/') ends.push_back(at);
  }
  if (wide.back() != L'\\' && wide.back() != L'/') ends.push_back(wide.size());
  std::size_t first = ends.size();
  while (first > 0) {
    const DWORD attributes = GetFileAttributesW(wide.substr(0, ends[first - 1]).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return first == ends.size() ? Failure::PathFileAccess : Failure::PathNotFound;
      }
      break;
    }
    --first;
  }
  for (std::size_t i = first; i < ends.size(); ++i) {
    const std::wstring folder = wide.substr(0, ends[i]);
    if (CreateDirectoryW(folder.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsDirectory(folder)) continue;
    return error == ERROR_ALREADY_EXISTS ? Failure::PathFileAccess : FailureOf(error);
  }
  return Failure::None;
}

bool EntryExists(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Failure RemoveEntry(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return Failure::BadFileName;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure::None;
  // A directory, or a link to one, is never removed to make room for a file.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Failure::PathFileAccess;
  // DeleteFileW removes a link itself, and refuses a read-only file or one that is open
  // without FILE_SHARE_DELETE (as every file of ours is).
  if (!DeleteFileW(wide.c_str())) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Failure::None;  // gone in the meantime
    return FailureOf(error);
  }
  return Failure::None;
}

bool IdentityOfName(std::string_view name, FileIdentity& identity) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return false;
  // No access asked for: only the identity is read, whatever others hold the file with.
  HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity = IdentityFrom(info);
  return true;
}

FileIdentity IdentityOf(Handle handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(handle), &info)) return FileIdentity{};
  return IdentityFrom(info);
}

bool LengthOf(Handle handle, std::uint64_t& length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(handle), &size) || size.QuadPart < 0) return false;
  length = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

namespace win32 {

long long ReadOnce(Handle handle, char* buffer, std::size_t size, DWORD& error) {
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle), buffer, ChunkOf(size), &got, nullptr)) {
    error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return -1;
  }
  return got;
}

DWORD WriteEvery(Handle handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle), bytes, ChunkOf(size), &wrote, nullptr)) return GetLastError();
    // A disk that takes nothing and reports nothing is full.
    if (wrote == 0) return ERROR_DISK_FULL;
    bytes += wrote;
    size -= wrote;
  }
  return ERROR_SUCCESS;
}

}  // namespace win32

long long ReadSome(Handle handle, char* buffer, std::size_t size, Failure& failure) {
  if (const int error = seam::Fault(seam::Call::Read)) {
    failure = FailureOf(static_cast<DWORD>(error));
    return -1;
  }
  DWORD error = ERROR_SUCCESS;
  const long long got = win32::ReadOnce(handle, buffer, size, error);
  if (got < 0) failure = FailureOf(error);
  return got;
}

long long ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 Failure& failure) {
  if (const int error = seam::Fault(seam::Call::ReadAt)) {
    failure = FailureOf(static_cast<DWORD>(error));
    return -1;
  }
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t position = offset + done;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle), buffer + done, ChunkOf(size - done), &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;  // past the end
      failure = FailureOf(error);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<long long>(done);
}

Failure WriteAll(Handle handle, const char* bytes, std::size_t size) {
  if (const int error = seam::Fault(seam::Call::Write)) return FailureOf(static_cast<DWORD>(error));
  const DWORD error = win32::WriteEvery(handle, bytes, size);
  return error == ERROR_SUCCESS ? Failure::None : FailureOf(error);
}

Failure Close(Handle handle) {
  if (const int error = seam::Fault(seam::Call::Close)) {
    CloseHandle(AsHandle(handle));
    return FailureOf(static_cast<DWORD>(error));
  }
  if (!CloseHandle(AsHandle(handle))) return FailureOf(GetLastError());
  return Failure::None;
}

}  // namespace korvante::platform
