// The fault seam's counts and its one fault, as the environment of the test build's
// program asks (the program itself has no seam and reads no environment):
//   KORVANTE_FAULT=KIND:N:ERROR    the N-th call of KIND (open, create, read, readat,
//                                  write, close, seek, hold, thread, memory, folder,
//                                  start: a child's, entry: the tool's rename, link,
//                                  removal or folder; list: a folder's
//                                  names read) fails with
//                                  ERROR (ENOSPC, EIO, EFBIG, EACCES, ENOMEM)
//   KORVANTE_FAULT_NO_THREADS=1    no job thread starts: the jobs run where they are given
//   KORVANTE_FAULT_COUNTS=PATH     the calls of each kind are written there at the end
#include "platform/fault_seam.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace korvante::platform::seam {
namespace {

constexpr std::array<std::string_view, 14> kCallNames = {
    "open",   "create", "read",   "readat", "write", "close", "seek",
    "hold",   "thread", "memory", "folder", "start", "entry", "list"};
static_assert(kCallNames.size() == static_cast<std::size_t>(Call::List) + 1);

struct ErrorName {
  std::string_view name;
  int error;
};

// Each error as the host gives it.
#if defined(_WIN32)
constexpr std::array kErrors = {
    ErrorName{"ENOSPC", ERROR_DISK_FULL},     ErrorName{"EIO", ERROR_IO_DEVICE},
    ErrorName{"EFBIG", ERROR_FILE_TOO_LARGE}, ErrorName{"EACCES", ERROR_ACCESS_DENIED},
    ErrorName{"ENOMEM", ERROR_NOT_ENOUGH_MEMORY},
};
#else
constexpr std::array kErrors = {
    ErrorName{"ENOSPC", ENOSPC}, ErrorName{"EIO", EIO},       ErrorName{"EFBIG", EFBIG},
    ErrorName{"EACCES", EACCES}, ErrorName{"ENOMEM", ENOMEM},
};
#endif

struct Plan {
  int call = -1;
  unsigned long nth = 0;
  int error = 0;
  bool no_threads = false;
  const char* counts_path = nullptr;
};

std::array<std::atomic<unsigned long>, kCallNames.size()> counts{};

void WriteCounts();

Plan ReadPlan() {
  Plan plan;
  if (const char* fault = std::getenv("KORVANTE_FAULT")) {
    const std::string_view text = fault;
    const std::size_t first = text.find(':');
    const std::size_t second = text.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
      std::fprintf(stderr, "KORVANTE_FAULT: KIND:N:ERROR expected\n");
      std::exit(2);
    }
    for (std::size_t i = 0; i < kCallNames.size(); ++i)
      if (kCallNames[i] == text.substr(0, first)) plan.call = static_cast<int>(i);
    plan.nth = std::strtoul(std::string(text.substr(first + 1, second - first - 1)).c_str(), nullptr, 10);
    for (const ErrorName& e : kErrors)
      if (e.name == text.substr(second + 1)) plan.error = e.error;
    if (plan.call < 0 || plan.nth == 0 || plan.error == 0) {
      std::fprintf(stderr, "KORVANTE_FAULT: unknown kind, count or error in %s\n", fault);
      std::exit(2);
    }
  }
  const char* no_threads = std::getenv("KORVANTE_FAULT_NO_THREADS");
  plan.no_threads = no_threads != nullptr && std::string_view(no_threads) == "1";
  plan.counts_path = std::getenv("KORVANTE_FAULT_COUNTS");
  if (plan.counts_path != nullptr) std::atexit(WriteCounts);
  return plan;
}

const Plan& ThePlan() {
  static const Plan plan = ReadPlan();
  return plan;
}

void WriteCounts() {
  std::FILE* out = std::fopen(ThePlan().counts_path, "w");
  if (out == nullptr) return;
  for (std::size_t i = 0; i < kCallNames.size(); ++i)
    std::fprintf(out, "%s %lu\n", kCallNames[i].data(), counts[i].load());
  std::fclose(out);
}

}  // namespace

int Fault(Call call) {
  const Plan& plan = ThePlan();
  const auto index = static_cast<std::size_t>(call);
  const unsigned long nth = ++counts[index];
  if (static_cast<int>(index) == plan.call && nth == plan.nth) return plan.error;
  if (call == Call::Thread && plan.no_threads) return kErrors[4].error;
  return 0;
}

}  // namespace korvante::platform::seam
