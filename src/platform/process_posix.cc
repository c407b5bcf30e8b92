// Child processes on POSIX: fork and exec, the child's descriptors set up between them
// with async-signal-safe calls only, since other threads of the parent run meanwhile. On
// Linux the child shares the parent's memory until its exec (a vfork by clone).
#include "platform/process.h"
#include "platform/child_starts.h"
#include "platform/fault_seam.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#if defined(__linux__)
#define KORVANTE_SHARED_START 1
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#undef KORVANTE_SHARED_START
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#undef KORVANTE_SHARED_START
#endif
#endif

namespace korvante::platform {
namespace {

std::atomic<int> interrupts{0};

void OnInterrupt(int) { interrupts.fetch_add(1, std::memory_order_relaxed); }

// The child's side, between fork and exec: only async-signal-safe calls. A failure is
// sent to the parent as errno on `report` and the child ends.
[[noreturn]] void BecomeChild(const char* program, const char* folder, int input, int log,
                              int report, pid_t parent) {
  // A process group of its own: the terminal's Ctrl-C reaches the batch, which decides
  // whether the running cells finish.
  setpgid(0, 0);
#if defined(__linux__)
  // A batch killed outright takes its running cells with it, so that a rerun finds
  // no run still holding a cell's folder.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
#else
  (void)parent;
#endif
  // A Ctrl-C that came before the process group of its own was the batch's, which has
  // counted it: ignoring the signal throws the pending one away, so it ends no cell.
  struct sigaction plain {};
  plain.sa_handler = SIG_IGN;
  sigaction(SIGINT, &plain, nullptr);
  plain.sa_handler = SIG_DFL;
  sigaction(SIGINT, &plain, nullptr);
  sigaction(SIGPIPE, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (chdir(folder) == 0 && dup2(input, 0) == 0 && dup2(log, 1) == 1 && dup2(log, 2) == 2) {
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execv(program, argv);
  }
  int error = errno;
  ssize_t written = write(report, &error, sizeof error);
  (void)written;
  _exit(127);
}

#if defined(KORVANTE_SHARED_START)
constexpr std::size_t kChildStack = 64 * 1024;

struct ChildArgs {
  const char* program;
  const char* folder;
  int input;
  int log;
  int report;
  pid_t parent;
};

int ChildMain(void* context) {
  const ChildArgs& args = *static_cast<const ChildArgs*>(context);
  // No handler of the parent may run here, on its memory: each goes back to the plain
  // action before the signals are let through (an ignored signal stays ignored).
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction action {};
    if (sigaction(signal_number, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
    action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal_number, &action, nullptr);
  }
  BecomeChild(args.program, args.folder, args.input, args.log, args.report, args.parent);
}

// The child until its exec in the parent's memory, on a stack of its own, the parent's
// thread waiting meanwhile: a fork would mark every page of a parent with many threads
// and large blocks copy-on-write, and each of its next writes to one would stop every
// processor that runs one of its threads (a batch's workers lost more time to that
// than to their checks). Every signal stays blocked until the child has put back the
// plain actions, so that no handler of the parent runs in the child. The sanitizers
// watch every call, and would keep their books in the parent's memory: they fork.
pid_t StartShared(ChildArgs& args, char* stack) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = clone(ChildMain, stack + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &args);
  const int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = clone_error;
  return pid;
}
#endif

// The step of a start that failed. Its words are made once every descriptor is closed,
// and a lack of memory for them leaves them empty.
enum class StartStep { Input, Log, Pipe, Process, Folder, Program };

void Tell(std::string& error, StartStep step, const ChildStart& start, int why) noexcept {
  try {
    const std::string words = std::strerror(why);
    switch (step) {
      case StartStep::Input: error = start.input + ": " + words; return;
      case StartStep::Log: error = start.log + ": " + words; return;
      case StartStep::Pipe: error = "cannot make a pipe: " + words; return;
      case StartStep::Process: error = "cannot start a process: " + words; return;
      case StartStep::Folder: error = start.folder + ": " + words; return;
      case StartStep::Program: error = start.program + ": " + words; return;
    }
  } catch (...) {
    error.clear();
  }
}

// The pipe on which the child tells why its exec failed; both ends close-on-exec from
// the start, so that no other child keeps its write end and delays the read.
#if defined(__APPLE__)
std::mutex apple_forking;
#endif

int MakeReportPipe(int (&report)[2]) {
#if defined(__APPLE__)
  // No pipe2 here: the ends are marked at once, a child started in between keeps them.
  if (pipe(report) != 0) return -1;
  if (fcntl(report[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(report[1], F_SETFD, FD_CLOEXEC) != 0) {
    const int why = errno;
    close(report[0]);
    close(report[1]);
    errno = why;
    return -1;
  }
  return 0;
#else
  return pipe2(report, O_CLOEXEC);
#endif
}

}  // namespace

std::shared_mutex& ChildStarts() {
  static std::shared_mutex starts;
  return starts;
}

namespace {

// The child's standard input and its log, close-on-exec from their making: another
// thread's child, started meanwhile, inherits neither. False with `error` told.
bool OpenStreams(const ChildStart& start, int& input, int& log, std::string& error) noexcept {
  input = open(start.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) {
    Tell(error, StartStep::Input, start, errno);
    return false;
  }
  log = open(start.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (log < 0) {
    const int why = errno;
    close(input);
    Tell(error, StartStep::Log, start, why);
    return false;
  }
  return true;
}

// The error the child sent before its exec failed; 0 when the report pipe closed without
// a word, as it does when exec succeeds.
int ExecFailure(int report) noexcept {
  int child_error = 0;
  ssize_t got;
  do {
    got = read(report, &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof child_error) && child_error != 0 ? child_error : 0;
}

}  // namespace

bool StartChild(const ChildStart& start, Child& child, std::string& error) noexcept {
  if (const int fault = seam::Fault(seam::Call::Start)) {
    Tell(error, StartStep::Process, start, fault);
    return false;
  }
#if defined(KORVANTE_SHARED_START)
  // Taken before any descriptor is opened: a lack of memory leaves none open.
  const std::unique_ptr<char[]> stack(new (std::nothrow) char[kChildStack]);
  if (!stack) {
    Tell(error, StartStep::Process, start, ENOMEM);
    return false;
  }
#endif
  int input = -1;
  int log = -1;
  if (!OpenStreams(start, input, log, error)) return false;
  int report[2];
#if defined(__APPLE__)
  // The pipe's ends are marked after their making: no other child may be started between.
  std::unique_lock<std::mutex> forking(apple_forking, std::defer_lock);
  try {
    forking.lock();
  } catch (...) {
  }
#endif
  if (MakeReportPipe(report) != 0) {
    const int why = errno;
    close(input);
    close(log);
    Tell(error, StartStep::Pipe, start, why);
    return false;
  }
  const pid_t parent = getpid();
  // Until the child's exec no hold of another thread may be let go (child_starts.h).
  std::shared_lock<std::shared_mutex> starting(ChildStarts(), std::defer_lock);
  try {
    starting.lock();
  } catch (...) {
  }
#if defined(KORVANTE_SHARED_START)
  ChildArgs args{start.program.c_str(), start.folder.c_str(), input, log, report[1], parent};
  const pid_t pid = StartShared(args, stack.get());
#else
  const pid_t pid = fork();
  if (pid == 0) BecomeChild(start.program.c_str(), start.folder.c_str(), input, log, report[1], parent);
#endif
  const int fork_error = errno;
#if defined(__APPLE__)
  if (forking.owns_lock()) forking.unlock();
#endif
  close(report[1]);
  close(input);
  close(log);
  if (pid < 0) {
    close(report[0]);
    Tell(error, StartStep::Process, start, fork_error);
    return false;
  }
  const int child_error = ExecFailure(report[0]);
  if (starting.owns_lock()) starting.unlock();
  close(report[0]);
  child.id = pid;
  if (child_error != 0) {
    ForgetChild(child);
    // chdir fails on the folder, execv on the program: say which.
    Tell(error, access(start.folder.c_str(), X_OK) != 0 ? StartStep::Folder : StartStep::Program, start,
         child_error);
    return false;
  }
  return true;
}

ChildEnd WaitChild(const Child& child) {
  ChildEnd end;
  siginfo_t info{};
  int got;
  // WNOWAIT leaves the ended child a zombie, so its id cannot be given to another
  // process before ForgetChild.
  do {
    got = waitid(P_PID, static_cast<id_t>(child.id), &info, WEXITED | WNOWAIT);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return end;
  if (info.si_code == CLD_EXITED) {
    end.exit_code = info.si_status;
  } else {
    end.signal = info.si_status;
  }
  return end;
}

void ForgetChild(Child& child) {
  if (child.id <= 0) return;
  int status = 0;
  while (waitpid(static_cast<pid_t>(child.id), &status, 0) < 0 && errno == EINTR) {
  }
  child.id = -1;
}

void StopChild(const Child& child) {
  if (child.id > 0) kill(static_cast<pid_t>(child.id), SIGKILL);
}

void CountInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Restarted calls: a Ctrl-C must not break a read or a wait of the batch half way.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

int InterruptCount() { return interrupts.load(std::memory_order_relaxed); }

unsigned ProcessorCount() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1U;
}

namespace {

// The folders looked in before the PATH: this executable's own and, in a build tree (its
// parent holds CMakeCache.txt), that parent, where the build puts korvante beside tools/.
std::vector<std::string> OwnFolders() {
  std::string own;
#if defined(__APPLE__)
  char path[PATH_MAX];
  std::uint32_t size = sizeof path;
  if (_NSGetExecutablePath(path, &size) == 0) own = path;
#else
  std::vector<char> path(PATH_MAX);
  ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
  if (got > 0 && static_cast<std::size_t>(got) < path.size()) own.assign(path.data(), static_cast<std::size_t>(got));
#endif
  std::vector<std::string> folders;
  const std::size_t slash = own.rfind('/');
  if (slash == std::string::npos) return folders;
  folders.push_back(slash == 0 ? "/" : own.substr(0, slash));
  const std::size_t up = own.rfind('/', slash - 1);
  if (slash > 0 && up != std::string::npos) {
    std::string parent = up == 0 ? "/" : own.substr(0, up);
    struct stat status {};
    if (stat((parent + "/CMakeCache.txt").c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      folders.push_back(parent);
    }
  }
  return folders;
}

// A program file that may be run, and not a folder of that name.
bool IsProgram(const std::string& candidate) {
  struct stat status {};
  return access(candidate.c_str(), X_OK) == 0 && stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  for (const std::string& folder : OwnFolders()) {
    if (IsProgram(InFolder(folder, name))) return InFolder(folder, name);
  }
  const char* search = std::getenv("PATH");
  const std::string folders = search != nullptr ? search : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry, and a relative one, would name a program by the working folder.
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/' && IsProgram(InFolder(folder, name))) return InFolder(folder, name);
    start = end + 1;
  }
  return {};
}

std::string ProgramPlaces() {
  std::string places;
  for (const std::string& folder : OwnFolders()) places += "in " + folder + ", ";
  const char* search = std::getenv("PATH");
  return places + "or on the PATH (" + (search != nullptr && *search != '\0' ? search : "empty") + ")";
}

}  // namespace korvante::platform
