// The job lanes' threads on POSIX: a pthread mutex and condition, and detached threads
// that take no signal.
#include "platform/fault_seam.h"
#include "platform/host_thread.h"

#include <pthread.h>
#include <signal.h>

#include <new>

namespace korvante::platform::host {

struct Sync {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
};

Sync* NewSync() { return new (std::nothrow) Sync; }
void Lock(Sync* sync) { ::pthread_mutex_lock(&sync->lock); }
void Unlock(Sync* sync) { ::pthread_mutex_unlock(&sync->lock); }
void Wait(Sync* sync) { ::pthread_cond_wait(&sync->wake, &sync->lock); }
void WakeAll(Sync* sync) { ::pthread_cond_broadcast(&sync->wake); }

namespace {

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

void* RunThreadBody(void* start) {
  const ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  what.body(what.argument);
  return nullptr;
}

}  // namespace

bool StartThread(void (*body)(void*), void* argument) {
  if (seam::Fault(seam::Call::Thread) != 0) return false;
  auto* const start = new (std::nothrow) ThreadStart{body, argument};
  if (start == nullptr) return false;
  // The thread takes no signal: one that interrupts the key wait must reach the thread
  // that waits, and every other one ends the process wherever it lands.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const bool started = ::pthread_create(&thread, nullptr, RunThreadBody, start) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    delete start;
    return false;
  }
  ::pthread_detach(thread);
  return true;
}

}  // namespace korvante::platform::host
