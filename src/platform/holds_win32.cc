// The folder holds on Windows: a named mutex after the folder's identity, so that no file
// of the hold is ever in the folder.
#include "platform/platform.h"
#include "platform/fault_seam.h"

#include <windows.h>

#include <string>

namespace korvante::platform {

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

}  // namespace korvante::platform
