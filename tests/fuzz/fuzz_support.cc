// The shared pieces of the fuzz targets.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvante::fuzz {
namespace {

// Null until ScratchDir first runs; never deleted, so the exit handler can still read the path.
std::string* scratch = nullptr;

void RemoveScratch() {
  if (scratch == nullptr) return;
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // an exit handler would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(*scratch, ignored);
}

}  // namespace

void QuietConsole() {
  int null = ::open("/dev/null", O_WRONLY);
  // Only stdout is redirected; stderr stays open for the message that Check prints.
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  StartRun();
}

const std::string& ScratchDir() {
  if (scratch == nullptr) {
    // A file system in memory when there is one: every input writes and removes files,
    // and on a disk that costs more than the program's own work.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                       : tmp != nullptr && *tmp != '\0'       ? tmp
                                                               : "/tmp";
    std::string pattern = base + "/korvante-fuzz-XXXXXX";
    // mkdtemp writes the generated name over the X's in place, so `pattern` holds the real path
    // afterwards.
    Check(::mkdtemp(pattern.data()) != nullptr, "cannot create the scratch directory");
    scratch = new std::string(pattern);
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(out.good(), "cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ExpectedLines(std::string_view bytes) {
  // Dropping NULs before splitting lets CR NUL LF count as one CR LF line end.
  std::string data;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\0') data.push_back(c);
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      const char c = data[i++];
      // For "A\r\nB\n\rC\r" the lines are "A" and "B\n\rC": the first LF goes with its CR, the
      // second is kept and so keeps the CR behind it. The final CR adds no empty line.
      if (c != '\r' || (!line.empty() && line.back() == '\n')) {
        line.push_back(c);
        continue;
      }
      if (i < data.size() && data[i] == '\n') ++i;
      break;
    }
    lines.push_back(line);
  }
  return lines;
}

// Byte count and order stay the same, so a position found in the result also holds in `t`.
std::string AsciiLower(std::string_view t) {
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void Check(bool ok, std::string_view what) {
  if (ok) return;
  // The precision bounds the print, as a string_view need not end in NUL.
  std::fprintf(stderr, "\nfuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace korvante::fuzz
