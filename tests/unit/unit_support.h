// Helpers shared by the unit tests: fixture files in a temporary folder, reading a file
// back byte for byte, and how a call ended.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "failure/failure.h"
#include "io/io.h"

namespace korvante {

// The unit tests' maker of PaddedLine (a friend of it): a text held with kLineSlack
// bytes behind it, bytes that a reader which took them would take for more of a
// statement.
class PaddedLineForTest {
 public:
  explicit PaddedLineForTest(std::string_view text)
      : bytes_(std::string(text) + std::string(kLineSlack, '7')), size_(text.size()) {
    for (std::size_t i = size_; i < bytes_.size(); i += 3) bytes_[i] = ',';
  }
  PaddedLine view() const { return PaddedLine(bytes_.data(), size_); }

 private:
  std::string bytes_;
  std::size_t size_;
};

}  // namespace korvante

namespace korvante::testing_support {

// A folder of its own for each test, emptied before and removed after.
inline long ProcessNumber() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

class FixtureDir {
 public:
  FixtureDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process's number in the name: two builds' tests may run at the same time.
    std::string name = std::string("korvante_unit_") + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(ProcessNumber());
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~FixtureDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  FixtureDir(const FixtureDir&) = delete;
  FixtureDir& operator=(const FixtureDir&) = delete;

  // Writes `bytes` exactly into the file `name` and returns its path.
  std::string Write(const std::string& name, std::string_view bytes) const {
    std::string path = Path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run's end in words, to compare whole: the error report's line (the failure's
// message and its place) and the exit code.
inline std::string Ended(Failure failure, Place place, int exit_code = kExitErrorReport) {
  return FailureLine(failure, place) + ", exit " + std::to_string(exit_code);
}

inline constexpr std::string_view kReturned = "returned";

// How a call ended, run as a run of its own to its end (every channel is closed after
// it): kReturned, or the end of the run it ended, as Ended() words it.
template <class Call>
std::string Ending(Call&& call) {
  const RunEnd end = RunToEnd(std::forward<Call>(call));
  if (end.failure == Failure::None && end.exit_code == kExitNormal) return std::string(kReturned);
  return Ended(end.failure, end.place, end.exit_code);
}

// A statement part as the line readers hand it out: kLineSlack bytes behind it, here
// bytes that a reader which took them would take for more of the statement.
using PaddedStatement = PaddedLineForTest;

// A place no part of the program uses, so that a failure shows the caller's place.
inline constexpr Place kTestPlace{0x7E57, 0x0001};

}  // namespace korvante::testing_support
