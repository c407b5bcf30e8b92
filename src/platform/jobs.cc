// The job thread: jobs run one after the other in the order given, while the program
// goes on. One thread serves the whole process; it starts with the first job.
#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/host_thread.h"

namespace korvante::platform {
namespace {

struct Job {
  JobFunction run = nullptr;
  void* context = nullptr;
};

// The program has at most a block read and a block write under way at once.
constexpr std::size_t kQueueSize = 8;

struct Queue {
  host::Sync* sync = nullptr;
  std::array<Job, kQueueSize> jobs;
  std::size_t first = 0;
  std::size_t count = 0;  // jobs given and not yet run to their end
  JobTicket given = 0;    // jobs given since the start, and run to their end
  JobTicket done = 0;
  bool tried = false;     // a thread was asked for
  bool running = false;   // and there is one
};

// Never destroyed: the thread waits on it until the process ends.
Queue& TheQueue() {
  static Queue* const queue = new Queue;
  return *queue;
}

void RunJobs() {
  Queue& queue = TheQueue();
  host::Lock(queue.sync);
  for (;;) {
    while (queue.count == 0) host::Wait(queue.sync);
    const Job job = queue.jobs[queue.first];
    host::Unlock(queue.sync);
    job.run(job.context);
    host::Lock(queue.sync);
    queue.first = (queue.first + 1) % kQueueSize;
    --queue.count;
    ++queue.done;
    host::WakeAll(queue.sync);
  }
}

}  // namespace

JobTicket GiveJob(JobFunction job, void* context) {
  Queue& queue = TheQueue();
  if (!queue.tried) {
    queue.tried = true;
    queue.sync = host::NewSync();
    queue.running = queue.sync != nullptr && host::StartThread(RunJobs);
  }
  if (!queue.running) {
    job(context);
    return 0;
  }
  host::Lock(queue.sync);
  while (queue.count == kQueueSize) host::Wait(queue.sync);
  queue.jobs[(queue.first + queue.count) % kQueueSize] = Job{job, context};
  ++queue.count;
  const JobTicket ticket = ++queue.given;
  host::WakeAll(queue.sync);
  host::Unlock(queue.sync);
  return ticket;
}

void WaitForJob(JobTicket ticket) {
  Queue& queue = TheQueue();
  if (!queue.running) return;
  host::Lock(queue.sync);
  while (queue.done < ticket) host::Wait(queue.sync);
  host::Unlock(queue.sync);
}

void WaitForJobs() {
  Queue& queue = TheQueue();
  if (!queue.running) return;
  host::Lock(queue.sync);
  while (queue.count > 0) host::Wait(queue.sync);
  host::Unlock(queue.sync);
}

}  // namespace korvante::platform
