// Child processes on Windows: CreateProcessW with the standard handles given, names
// made wide by the platform's one rule, and a job object that ends the children
// when the batch itself ends.
#include "platform/process.h"
#include "platform/fault_seam.h"
#include "platform/win32_host.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace korvante::platform {
namespace {

std::atomic<int> interrupts{0};

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    interrupts.fetch_add(1, std::memory_order_relaxed);
    return TRUE;
  }
  return FALSE;
}

using win32::WideName;

std::string Narrow(const wchar_t* text, std::size_t length) { return win32::Utf8OfWide(text, length); }

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// Handles are made inheritable only while one child is being started, so that no child
// inherits the log of another started at the same moment by another thread.
std::mutex starting;

// One job for all children: closed when this process ends, however it ends, it ends them.
HANDLE ChildJob() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made != nullptr) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;
  }();
  return job;
}

// The words of a failed start, made once every handle is closed; empty where there is no
// memory for them.
void Tell(std::string& error, const std::string& what, DWORD code) noexcept {
  try {
    error = what + ": " + SystemText(code);
  } catch (...) {
    error.clear();
  }
}

// A child's names made wide, each as every other file of the program and the tool is
// named, so that the child works in the very folder the batch made. False, with the words
// in `error`, for a name that cannot be made wide; throws where there is no memory.
struct WideStart {
  std::wstring input;
  std::wstring log;
  std::wstring program;
  std::wstring command;
  std::wstring folder;
};

bool WideNamesOf(const ChildStart& start, WideStart& wide, std::string& error) {
  for (const auto& [name, into] : {std::pair{&start.input, &wide.input}, std::pair{&start.log, &wide.log},
                                   std::pair{&start.program, &wide.program}, std::pair{&start.folder, &wide.folder}}) {
    if (!WideName(*name, *into)) {
      Tell(error, *name, ERROR_INVALID_NAME);
      return false;
    }
  }
  wide.command = L"\"" + wide.program + L"\"";
  return true;
}

}  // namespace

bool StartChild(const ChildStart& start, Child& child, std::string& error) noexcept {
  if (const int fault = seam::Fault(seam::Call::Start)) {
    Tell(error, start.program, static_cast<DWORD>(fault));
    return false;
  }
  // Everything that takes memory comes first, before any handle is opened.
  WideStart wide;
  std::vector<char> list_room;
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  try {
    if (!WideNamesOf(start, wide, error)) return false;
    list_room.resize(list_size);
  } catch (...) {
    Tell(error, start.program, ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  std::lock_guard<std::mutex> hold(starting);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input = CreateFileW(wide.input.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input == INVALID_HANDLE_VALUE) {
    Tell(error, start.input, GetLastError());
    return false;
  }
  HANDLE log = CreateFileW(wide.log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    CloseHandle(input);
    Tell(error, start.log, why);
    return false;
  }
  // Only these two handles go to the child: a file another thread holds open at this
  // moment (the CRT opens files inheritable) would else stay open in the child, and
  // that thread's next open or rename of it would meet a sharing violation.
  HANDLE inherited[2] = {input, log};
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_room.data());
  bool listed = list_size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &list_size);
  const bool made_list = listed;
  if (listed) {
    listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                       nullptr, nullptr) != 0;
  }
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = listed ? sizeof info : sizeof info.StartupInfo;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = input;
  info.StartupInfo.hStdOutput = log;
  info.StartupInfo.hStdError = log;
  if (listed) info.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  // No console of its own and a process group of its own: the console's Ctrl-C reaches
  // the batch alone, which decides whether the running cells finish.
  const DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED |
                      CREATE_UNICODE_ENVIRONMENT | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL made = CreateProcessW(wide.program.c_str(), wide.command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             wide.folder.c_str(), &info.StartupInfo, &process);
  DWORD made_error = GetLastError();
  if (made_list) DeleteProcThreadAttributeList(list);
  CloseHandle(input);
  CloseHandle(log);
  if (!made) {
    Tell(error, start.program, made_error);
    return false;
  }
  HANDLE job = ChildJob();
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  child.id = reinterpret_cast<std::intptr_t>(process.hProcess);
  return true;
}

ChildEnd WaitChild(const Child& child) {
  ChildEnd end;
  HANDLE process = reinterpret_cast<HANDLE>(child.id);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) end.exit_code = static_cast<int>(code);
  return end;
}

void ForgetChild(Child& child) {
  if (child.id == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(child.id));
  child.id = -1;
}

void StopChild(const Child& child) {
  if (child.id != -1) TerminateProcess(reinterpret_cast<HANDLE>(child.id), 1);
}

void CountInterrupts() { SetConsoleCtrlHandler(OnControl, TRUE); }

int InterruptCount() { return interrupts.load(std::memory_order_relaxed); }

unsigned ProcessorCount() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
  }
  if (count == 0) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    count = system.dwNumberOfProcessors;
  }
  return count > 0 ? count : 1U;
}

namespace {

// The folders looked in before the PATH: this executable's own and, in a build tree (its
// parent holds CMakeCache.txt), that parent, where the build puts korvante beside tools\.
std::vector<std::wstring> OwnFolders() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::vector<std::wstring> folders;
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return folders;
  folders.push_back(path.substr(0, slash));
  const std::size_t up = slash > 0 ? path.find_last_of(L"\\/", slash - 1) : std::wstring::npos;
  if (up != std::wstring::npos) {
    std::wstring parent = path.substr(0, up);
    const DWORD attributes = GetFileAttributesW((parent + L"\\CMakeCache.txt").c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      folders.push_back(parent);
    }
  }
  return folders;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  std::wstring file;
  if (!WideName(name, file)) return {};
  for (const std::wstring& folder : OwnFolders()) {
    std::wstring beside = folder + L"\\" + file + L".exe";
    const DWORD attributes = GetFileAttributesW(beside.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Narrow(beside.data(), beside.size());
    }
  }
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    // The PATH alone: SearchPathW's default order would look in the working folder too.
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring folders(size, L'\0');
    GetEnvironmentVariableW(L"PATH", folders.data(), size);
    DWORD got = SearchPathW(folders.c_str(), file.c_str(), L".exe", static_cast<DWORD>(found.size()),
                            found.data(), nullptr);
    if (got == 0) return {};
    if (got < found.size()) return Narrow(found.data(), got);
    found.resize(got + 1);
  }
}

std::string ProgramPlaces() {
  std::string places;
  for (const std::wstring& folder : OwnFolders()) places += "in " + Narrow(folder.data(), folder.size()) + ", ";
  std::wstring folders;
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size > 1) {
    folders.resize(size);
    // The value without its closing NUL.
    folders.resize(GetEnvironmentVariableW(L"PATH", folders.data(), size));
  }
  return places + "or on the PATH (" + (folders.empty() ? std::string("empty") : Narrow(folders.data(), folders.size())) + ")";
}

}  // namespace korvante::platform
