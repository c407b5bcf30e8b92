// What the job threads need of the host, one implementation in each host's file: a
// lock with one condition to wait on, and a thread that runs until the process ends.
#pragma once

namespace korvante::platform::host {

struct Sync;
// A new lock and condition, never freed; nullptr when the host has none to give.
Sync* NewSync();
void Lock(Sync* sync);
void Unlock(Sync* sync);
// Lets go of the lock while it waits for WakeAll, and holds it again on return; it may
// also return without one, so the caller tests what it waits for again.
void Wait(Sync* sync);
void WakeAll(Sync* sync);
// Starts a thread that runs `body(argument)`, which never returns; false when none can
// be started.
bool StartThread(void (*body)(void*), void* argument);

}  // namespace korvante::platform::host
