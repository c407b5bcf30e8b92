// The end of a run, caught in one place: whatever ends a step, RunToEnd gives the first
// end and leaves every file written out and closed.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/io.h"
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

}  // namespace
}  // namespace korvante
