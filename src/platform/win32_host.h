// What the Windows files of the platform share, kept from the rest of the code: handles,
// the one table of Windows errors, and the one way a name becomes the system's wide name.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korvante::platform::win32 {

inline HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
inline Handle AsPlatformHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

struct ErrorKind {
  DWORD error;
  Failure failure;
};

// Windows errors in the program's terms; anything not listed is a failure to reach the
// path or file.
inline constexpr std::array kErrorKinds = {
    ErrorKind{ERROR_FILE_NOT_FOUND, Failure::FileNotFound},
    ErrorKind{ERROR_PATH_NOT_FOUND, Failure::PathNotFound},
    ErrorKind{ERROR_INVALID_DRIVE, Failure::PathNotFound},
    ErrorKind{ERROR_BAD_NETPATH, Failure::PathNotFound},
    ErrorKind{ERROR_BAD_NET_NAME, Failure::PathNotFound},
    ErrorKind{ERROR_INVALID_NAME, Failure::BadFileName},
    ErrorKind{ERROR_BAD_PATHNAME, Failure::BadFileName},
    ErrorKind{ERROR_FILENAME_EXCED_RANGE, Failure::BadFileName},
    ErrorKind{ERROR_ACCESS_DENIED, Failure::AccessDenied},
    ErrorKind{ERROR_SHARING_VIOLATION, Failure::AccessDenied},
    ErrorKind{ERROR_LOCK_VIOLATION, Failure::AccessDenied},
    ErrorKind{ERROR_WRITE_PROTECT, Failure::AccessDenied},
    ErrorKind{ERROR_NETWORK_ACCESS_DENIED, Failure::AccessDenied},
    ErrorKind{ERROR_DISK_FULL, Failure::DiskFull},
    ErrorKind{ERROR_HANDLE_DISK_FULL, Failure::DiskFull},
    // A file past a size limit: the same as a full disk.
    ErrorKind{ERROR_FILE_TOO_LARGE, Failure::DiskFull},
    ErrorKind{ERROR_TOO_MANY_OPEN_FILES, Failure::TooManyFiles},
    ErrorKind{ERROR_NOT_READY, Failure::DriveNotReady},
    ErrorKind{ERROR_NO_MEDIA_IN_DRIVE, Failure::DriveNotReady},
    ErrorKind{ERROR_CRC, Failure::DeviceError},
    ErrorKind{ERROR_SEEK, Failure::DeviceError},
    ErrorKind{ERROR_SECTOR_NOT_FOUND, Failure::DeviceError},
    ErrorKind{ERROR_WRITE_FAULT, Failure::DeviceError},
    ErrorKind{ERROR_READ_FAULT, Failure::DeviceError},
    ErrorKind{ERROR_GEN_FAILURE, Failure::DeviceError},
    ErrorKind{ERROR_IO_DEVICE, Failure::DeviceError},
    ErrorKind{ERROR_DISK_OPERATION_FAILED, Failure::DeviceError},
    ErrorKind{ERROR_NOT_ENOUGH_MEMORY, Failure::OutOfMemory},
    ErrorKind{ERROR_OUTOFMEMORY, Failure::OutOfMemory},
};

// The failure kind of a Windows error; called with GetLastError() right after the
// failing call, before anything else can change it.
inline Failure FailureOf(DWORD error) {
  for (const ErrorKind& kind : kErrorKinds) {
    if (kind.error == error) return kind.failure;
  }
  return Failure::PathFileAccess;
}

// Names are the program's bytes. What the user types reaches the program as UTF-8 (see
// ConsoleReadLine), so a name is read as UTF-8 and handed to the wide calls; bytes that
// are no UTF-8 are read in the ANSI code page, as the "A" calls would read them. A NUL
// would silently cut the name short, so such a name is refused. The program, the tool
// and a child's folder all take their names this one way.
bool WideName(std::string_view name, std::wstring& wide);

// The same rule without the refusals: false only where no code page reads the bytes.
bool Widen(std::string_view name, std::wstring& wide);

// Wide text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8OfWide(const wchar_t* wide, std::size_t length);

// True where the wide name leads to a directory.
bool IsDirectory(const std::wstring& wide);

// One call moves at most this much; Win32 counts bytes in a DWORD.
inline constexpr std::size_t kChunk = 1 << 20;

inline DWORD ChunkOf(std::size_t size) { return static_cast<DWORD>(size < kChunk ? size : kChunk); }

// One read of up to `size` bytes: how many, 0 at the end; -1 with the Windows error in
// `error`.
long long ReadOnce(Handle handle, char* buffer, std::size_t size, DWORD& error);

// Writes every byte; 0, or the Windows error (a disk that takes nothing is full).
DWORD WriteEvery(Handle handle, const char* bytes, std::size_t size);

}  // namespace korvante::platform::win32
