// The job threads: each lane's jobs run one after the other in the order given, on a
// thread of the lane's own, while the program goes on. A lane's thread starts with its
// first job and serves the thread that gave it.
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

// The program has at most a block or two under way in a lane.
constexpr std::size_t kQueueSize = 8;

struct Queue {
  host::Sync* sync = nullptr;
  std::array<Job, kQueueSize> jobs;
  std::size_t first = 0;
  std::size_t count = 0;  // jobs given and not yet run to their end
  JobTicket given = 0;    // jobs given since the start
  JobTicket done = 0;     // of those, the jobs run to their end
  bool tried = false;     // a thread was asked for
  bool running = false;   // and there is one
};

constexpr std::size_t kLanes = 2;

// The lanes of the thread that gives them jobs: a run's thread has its own, and so has
// each thread of the tile tool that reads as a run does. Made with the thread's first
// job, never destroyed: the lanes' threads wait on them until the process ends. Waiting,
// before any job, takes no memory: a run that ends for lack of it still waits for its
// lanes. Looked at once a block (failure/per_thread.h), so the thread's own on every host.
constinit thread_local std::array<Queue, kLanes>* queues = nullptr;

Queue& QueueOf(Lane lane) {
  if (queues == nullptr) queues = new std::array<Queue, kLanes>;
  return (*queues)[static_cast<std::size_t>(lane)];
}

void RunJobs(void* lane_queue) {
  Queue& queue = *static_cast<Queue*>(lane_queue);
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

JobTicket GiveJob(Lane lane, JobFunction job, void* context) {
  Queue& queue = QueueOf(lane);
  if (!queue.tried) {
    queue.tried = true;
    queue.sync = host::NewSync();
    queue.running = queue.sync != nullptr && host::StartThread(RunJobs, &queue);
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

void WaitForJob(Lane lane, JobTicket ticket) {
  if (queues == nullptr) return;
  Queue& queue = QueueOf(lane);
  if (!queue.running) return;
  host::Lock(queue.sync);
  while (queue.done < ticket) host::Wait(queue.sync);
  host::Unlock(queue.sync);
}

void WaitForJobs() {
  if (queues == nullptr) return;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    Queue& queue = QueueOf(static_cast<Lane>(lane));
    if (!queue.running) continue;
    host::Lock(queue.sync);
    while (queue.count > 0) host::Wait(queue.sync);
    host::Unlock(queue.sync);
  }
}

}  // namespace korvante::platform
