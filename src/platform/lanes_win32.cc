// The job lanes' threads on Windows: a slim reader/writer lock with a condition variable,
// and threads whose handles are closed at once.
#include "platform/fault_seam.h"
#include "platform/host_thread.h"

#include <windows.h>

#include <new>

namespace korvante::platform::host {

struct Sync {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
};

Sync* NewSync() { return new (std::nothrow) Sync; }
// Not recursive: a thread that calls this while it already holds the lock waits for itself
// forever.
void Lock(Sync* sync) { AcquireSRWLockExclusive(&sync->lock); }
void Unlock(Sync* sync) { ReleaseSRWLockExclusive(&sync->lock); }
// The final 0 says the lock is held exclusively, which is how Lock takes it.
void Wait(Sync* sync) { SleepConditionVariableSRW(&sync->wake, &sync->lock, INFINITE, 0); }
void WakeAll(Sync* sync) { WakeAllConditionVariable(&sync->wake); }

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

DWORD WINAPI RunThreadBody(LPVOID start) {
  const ThreadStart what = *static_cast<ThreadStart*>(start);
  // Freed before the call, since a body that never returns would leave a later delete unreached.
  delete static_cast<ThreadStart*>(start);
  what.body(what.argument);
  return 0;
}

}  // namespace

bool StartThread(void (*body)(void*), void* argument) {
  if (seam::Fault(seam::Call::Thread) != 0) return false;
  // On the heap, because this function may return before the new thread reads it; once started,
  // that thread frees it.
  auto* const start = new (std::nothrow) ThreadStart{body, argument};
  if (start == nullptr) return false;
  const HANDLE thread = CreateThread(nullptr, 0, RunThreadBody, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return false;
  }
  // Closing the handle does not end the thread.
  CloseHandle(thread);
  return true;
}

}  // namespace korvante::platform::host
