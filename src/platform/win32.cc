// The host system on Windows: files through the wide Win32 calls, names handed over as
// they stand, and the console through its own API (UTF-8 output, one key for the report).
#include "platform/platform.h"
#include "platform/fault_seam.h"
#include "platform/host_thread.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace korvante::platform {
namespace {

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle AsPlatformHandle(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

struct ErrorKind {
  DWORD error;
  Failure failure;
};

// Windows errors in the program's terms; anything not listed is a failure to reach the
// path or file.
constexpr std::array kErrorKinds = {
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
Failure FailureOf(DWORD error) {
  for (const ErrorKind& kind : kErrorKinds) {
    if (kind.error == error) return kind.failure;
  }
  return Failure::PathFileAccess;
}

// Names are the program's bytes. What the user types reaches the program as UTF-8 (see
// ConsoleReadLine), so a name is read as UTF-8 and handed to the wide calls; bytes that
// are no UTF-8 are read in the ANSI code page, as the "A" calls would read them. A NUL
// would silently cut the name short, so such a name is refused.
bool WideName(std::string_view name, std::wstring& wide) {
  wide.clear();
  if (name.find('\0') != std::string_view::npos || name.size() > 32767) return false;
  if (name.empty()) return true;
  const int size = static_cast<int>(name.size());
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
  if (length == 0) {
    code_page = CP_ACP;
    flags = 0;
    length = MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
    if (length == 0) return false;
  }
  wide.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(code_page, flags, name.data(), size, wide.data(), length) ==
         length;
}

bool IsDirectory(const std::wstring& wide) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

// One call moves at most this much; Win32 counts bytes in a DWORD.
constexpr std::size_t kChunk = 1 << 20;

DWORD ChunkOf(std::size_t size) {
  return static_cast<DWORD>(size < kChunk ? size : kChunk);
}

// --- console state --------------------------------------------------------------------

// Bytes read from standard input and not yet handed out as a line.
std::string pending_input;
// Standard input has ended: nothing more is read from it in this run, as on POSIX, even
// when a pipe or file would give more later.
bool input_ended = false;

// The console output code page to put back at the end of the run; 0 when there is
// none. The break handler runs on a thread of its own, hence atomic.
std::atomic<UINT> saved_output_code_page{0};
bool break_handler_installed = false;

void RestoreConsole() {
  const UINT code_page = saved_output_code_page.exchange(0);
  if (code_page != 0) SetConsoleOutputCP(code_page);
}

// Ctrl-C, Ctrl-Break or a closed window: the console is the user's again before the
// default handler ends the process.
BOOL WINAPI OnConsoleBreak(DWORD) {
  RestoreConsole();
  return FALSE;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Appends the next piece of a console line, as UTF-8 whatever the console's input code
// page is, so that what is typed is the same text in names and in the echo. False at
// the end of input: a line that starts with Ctrl-Z, as the console's own reads have it.
bool ReadFromConsole(HANDLE input) {
  wchar_t buffer[4096];
  DWORD got = 0;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const BOOL read = ReadConsoleW(input, buffer, 4096, &got, nullptr);
    if (read && got > 0) break;
    // Ctrl-C cuts a read short; the break handler is then ending the process (or the
    // break is ignored), so the read goes on rather than reporting an end of input.
    if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
    Sleep(50);
  }
  if (pending_input.empty() && buffer[0] == 0x1A) return false;
  const int units = static_cast<int>(got);
  const int length = WideCharToMultiByte(CP_UTF8, 0, buffer, units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  const std::size_t old_size = pending_input.size();
  pending_input.resize(old_size + static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, buffer, units, pending_input.data() + old_size, length,
                      nullptr, nullptr);
  return true;
}

// Appends what a pipe or file gives next, as it is. False at its end (or on a failure,
// which ends the input just the same).
bool ReadFromStream(HANDLE input) {
  char buffer[4096];
  DWORD got = 0;
  if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
  pending_input.append(buffer, got);
  return true;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- names ---------------------------------------------------------------------------

std::string HostPath(std::string_view name) { return std::string(name); }

// --- files ---------------------------------------------------------------------------

Opened OpenExisting(std::string_view name) {
  std::wstring wide;
  if (name.empty() || !WideName(name, wide)) return Opened{kNoHandle, Failure::BadFileName};
  if (const int error = seam::Fault(seam::Call::Open)) return Opened{kNoHandle, FailureOf(static_cast<DWORD>(error))};
  // Windows matches names without regard to case by itself.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Failure failure = FailureOf(GetLastError());
    // A directory refuses to open ("access denied"); to the program it is not a file.
    if (failure == Failure::AccessDenied && IsDirectory(wide)) failure = Failure::PathFileAccess;
    return Opened{kNoHandle, failure};
  }
  // Only a file is a file: a device (CON, NUL, COM1) or a pipe never opens for reading.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return Opened{kNoHandle, Failure::PathFileAccess};
  }
  return Opened{AsPlatformHandle(handle), Failure::None};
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
  HANDLE handle = CreateFileW(wide.c_str(), FILE_APPEND_DATA | GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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

long long ReadSome(Handle handle, char* buffer, std::size_t size, Failure& failure) {
  if (const int error = seam::Fault(seam::Call::Read)) {
    failure = FailureOf(static_cast<DWORD>(error));
    return -1;
  }
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle), buffer, ChunkOf(size), &got, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    failure = FailureOf(error);
    return -1;
  }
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
  while (size > 0) {
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle), bytes, ChunkOf(size), &wrote, nullptr)) {
      return FailureOf(GetLastError());
    }
    // A disk that takes nothing and reports nothing is full.
    if (wrote == 0) return Failure::DiskFull;
    bytes += wrote;
    size -= wrote;
  }
  return Failure::None;
}

Failure Close(Handle handle) {
  if (const int error = seam::Fault(seam::Call::Close)) {
    CloseHandle(AsHandle(handle));
    return FailureOf(static_cast<DWORD>(error));
  }
  if (!CloseHandle(AsHandle(handle))) return FailureOf(GetLastError());
  return Failure::None;
}

// --- the working folder ----------------------------------------------------------------

namespace {

KorvanteHold working_folder;  // the folder's mutex, owned while this process holds it

// The name of the mutex that stands for a folder under a lock's name: the folder's
// volume and file index, so that every name, link or letter case of the folder leads to
// the same one.
bool FolderMutexName(std::string_view folder, std::string_view lock_name, std::wstring& name) {
  FileIdentity identity;
  if (!IdentityOfName(folder, identity)) return false;
  constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  name.clear();
  for (const char c : lock_name) name += static_cast<wchar_t>(static_cast<unsigned char>(c));
  name += L'-';
  for (std::uint64_t part : {identity.volume, identity.index}) {
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(part >> shift) & 0xF];
    name += L'-';
  }
  name.pop_back();
  return true;
}

// The mutex of that name, taken by this thread: nullptr when the folder cannot be held
// (taken as free), `taken` set when another process has it.
HANDLE TakeFolderMutex(const std::wstring& name, bool& taken) {
  taken = false;
  // Global, so that runs in other sessions see it too; where that namespace is closed to
  // us, runs of this session still do.
  HANDLE mutex = nullptr;
  for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
    mutex = CreateMutexW(nullptr, FALSE, (space + name).c_str());
    if (mutex != nullptr) break;
  }
  if (mutex == nullptr) return nullptr;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return mutex;
  CloseHandle(mutex);
  taken = true;
  return nullptr;
}

}  // namespace

FolderHoldResult HoldKorvanteFolder(std::string_view folder, KorvanteHold& hold) {
  if (hold.file != kNoHandle) return FolderHoldResult::Held;
  // A named mutex: nothing is written into the folder, so no file can stand in its way,
  // and the system hands an owned mutex on as abandoned when its owner ends, also when it
  // is killed.
  std::wstring name;
  if (seam::Fault(seam::Call::Hold) != 0 || !FolderMutexName(folder, "korvante-folder", name)) {
    return FolderHoldResult::Held;
  }
  bool taken = false;
  HANDLE mutex = TakeFolderMutex(name, taken);
  if (mutex != nullptr) hold.file = reinterpret_cast<Handle>(mutex);
  return taken ? FolderHoldResult::Taken : FolderHoldResult::Held;
}

void LetGoOfKorvanteFolder(KorvanteHold& hold) {
  // A hold never taken is not written to: the tool's in-process runs on many threads all
  // let go of a working folder none of them took.
  if (hold.file == kNoHandle) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(hold.file);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  hold = KorvanteHold{};
}

FolderHoldResult HoldWorkingFolder() { return HoldKorvanteFolder(".", working_folder); }

void ReleaseWorkingFolder() { LetGoOfKorvanteFolder(working_folder); }

FolderHoldResult HoldFolder(std::string_view folder, std::string_view lock_name, FolderHold& hold) {
  LetGoOfFolder(hold);
  std::wstring name;
  if (!FolderMutexName(folder, lock_name, name)) return FolderHoldResult::Held;
  bool taken = false;
  HANDLE mutex = TakeFolderMutex(name, taken);
  if (mutex != nullptr) hold.handle = reinterpret_cast<Handle>(mutex);
  return taken ? FolderHoldResult::Taken : FolderHoldResult::Held;
}

void LetGoOfFolder(FolderHold& hold) {
  if (hold.handle != kNoHandle) {
    HANDLE mutex = reinterpret_cast<HANDLE>(hold.handle);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  hold = FolderHold{};
}

// --- console -------------------------------------------------------------------------

void ConsoleStart() {
  pending_input.clear();
  input_ended = false;
  if (!break_handler_installed) {
    break_handler_installed = SetConsoleCtrlHandler(OnConsoleBreak, TRUE) != 0;
  }
  // The messages are UTF-8; the console shows them so only in its UTF-8 code page. The
  // code page belongs to the whole console window, so the old one is put back at the end.
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    saved_output_code_page = code_page;
  }
}

void ConsoleEnd() { RestoreConsole(); }

void ConsoleWrite(std::string_view bytes) {
  // A line break on Windows is CR LF, on the console and in a redirected transcript.
  std::string text;
  text.reserve(bytes.size() + 16);
  for (char c : bytes) {
    if (c == '\n') text += '\r';
    text += c;
  }
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t size = ChunkOf(rest.size());
    // A character cut in two between writes would show as two wrong ones on a console.
    while (size > 0 && size < rest.size() && IsContinuationByte(rest[size])) --size;
    if (size == 0) size = ChunkOf(rest.size());
    DWORD wrote = 0;
    // A console that cannot be written to is not a reason to stop converting.
    if (!WriteFile(output, rest.data(), static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) {
      return;
    }
    rest.remove_prefix(wrote);
  }
}

bool ConsoleReadLine(std::string& line) {
  line.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const bool console = IsConsole(input);
  std::size_t searched = 0;
  for (;;) {
    const std::size_t lf = pending_input.find('\n', searched);
    if (lf != std::string::npos) {
      line.assign(pending_input, 0, lf);
      pending_input.erase(0, lf + 1);
      break;
    }
    searched = pending_input.size();
    if (!input_ended) input_ended = !(console ? ReadFromConsole(input) : ReadFromStream(input));
    if (input_ended) {
      if (pending_input.empty()) return false;
      line.swap(pending_input);
      pending_input.clear();
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool InputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool OutputIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

void ClearScreen() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;  // not a console: nothing to clear
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
  FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(output, home);
}

void WaitForKey() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(input)) return;
  Sleep(500);
  // Keys pressed before the message could be read do not count.
  FlushConsoleInputBuffer(input);
  pending_input.clear();
  // Console input events are taken one by one, unechoed and without Enter, whatever the
  // console mode is; the mode is left alone, so there is nothing to put back.
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got)) {
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
}

// --- the job lanes' threads ------------------------------------------------------

namespace host {

struct Sync {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
};

Sync* NewSync() { return new (std::nothrow) Sync; }
void Lock(Sync* sync) { AcquireSRWLockExclusive(&sync->lock); }
void Unlock(Sync* sync) { ReleaseSRWLockExclusive(&sync->lock); }
void Wait(Sync* sync) { SleepConditionVariableSRW(&sync->wake, &sync->lock, INFINITE, 0); }
void WakeAll(Sync* sync) { WakeAllConditionVariable(&sync->wake); }

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunThreadBody(LPVOID start) {
  const ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  what.body(what.argument);
  return 0;
}

}  // namespace

bool StartThread(void (*body)(void*), void* argument) {
  if (seam::Fault(seam::Call::Thread) != 0) return false;
  auto* const start = new (std::nothrow) ThreadStart{body, argument};
  if (start == nullptr) return false;
  const HANDLE thread = CreateThread(nullptr, 0, RunThreadBody, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  CloseHandle(thread);
  return true;
}

}  // namespace host

}  // namespace korvante::platform
