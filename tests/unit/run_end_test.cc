// The end of a run, caught in one place: whatever ends a step, RunToEnd gives the first
// end and leaves every file written out and closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "io/io.h"
#include "platform/platform.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ended;
using testing_support::FixtureDir;
using testing_support::kTestPlace;
using testing_support::ReadFileBytes;

// Each way a step ends, with a line written and left open: the end given, and the line
// in the file, which is closed (it can be made anew on the same channel).
TEST(RunToEnd, GivesTheEndAndClosesEverything) {
  struct Case {
    std::string name;
    void (*end)();
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"returned", [] {}, Ended(Failure::None, Place{}, kExitNormal)},
      {"a failure", [] { FatalError(Failure::DiskFull, kTestPlace); }, Ended(Failure::DiskFull, kTestPlace)},
      {"a stop", [] { StopRun(kExitMissingData); }, Ended(Failure::None, Place{}, kExitMissingData)},
      {"no memory", [] { throw std::bad_alloc(); }, Ended(Failure::OutOfMemory, places::kOutOfMemory)},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path("out.txt");
    StartRun();
    const RunEnd end = RunToEnd([&] {
      CreateForOutput(kChannelWrite, path, true, kTestPlace);
      WriteTextLine(kChannelWrite, "line", kTestPlace);
      c.end();
    });
    EXPECT_EQ(Ended(end.failure, end.place, end.exit_code), c.expected);
    EXPECT_EQ(ReadFileBytes(path), "line\r\n");
    EXPECT_EQ(RunToEnd([&] { CreateForOutput(kChannelWrite, path, true, kTestPlace); }).failure, Failure::None);
  }
}

// What is not an end of the run goes on through it, the files closed all the same.
TEST(RunToEnd, LetsOtherExceptionsThroughWithTheFilesClosed) {
  FixtureDir dir;
  const std::string path = dir.Path("out.txt");
  StartRun();
  EXPECT_THROW(RunToEnd([&] {
                 CreateForOutput(kChannelWrite, path, true, kTestPlace);
                 WriteTextLine(kChannelWrite, "line", kTestPlace);
                 throw std::runtime_error("the caller's own");
               }),
               std::runtime_error);
  EXPECT_EQ(ReadFileBytes(path), "line\r\n");
}

// True when the process's working folder is held, as another run would find it: looked
// for from a thread of its own, which lets go at once of a hold it gets.
bool WorkingFolderHeld() {
  bool held = false;
  std::thread([&] {
    platform::KorvanteHold probe;
    held = platform::HoldKorvanteFolder(".", probe) == platform::FolderHoldResult::Taken;
    platform::LetGoOfKorvanteFolder(probe);
  }).join();
  return held;
}

// The working folder is let go by the run that took it, and by no run on another thread
// that starts and ends meanwhile (the tile tool's checks, beside a run of its own).
TEST(RunToEnd, LeavesTheFolderToTheRunThatTookIt) {
  FixtureDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path(""));
  bool held_after_other = false;
  StartRun();
  const RunEnd end = RunToEnd([&] {
    HoldWorkingFolder(kTestPlace, kTestPlace);
    std::thread([] {
      const ThreadChannels own;
      StartRun();
      EXPECT_EQ(RunToEnd([] {}).failure, Failure::None);
    }).join();
    held_after_other = WorkingFolderHeld();
  });
  const bool held_after_own = WorkingFolderHeld();
  std::filesystem::current_path(before);
  EXPECT_EQ(end.failure, Failure::None);
  EXPECT_TRUE(held_after_other);
  EXPECT_FALSE(held_after_own);
}

}  // namespace
}  // namespace korvante
