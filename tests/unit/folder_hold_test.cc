// The hold of the working folder on POSIX: a lock on an empty file in the folder, which
// a run removes at its end and takes over from a killed run; another holder keeps it out.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "unit_support.h"

namespace korvante {
namespace {

namespace fs = std::filesystem;
using testing_support::FixtureDir;
using testing_support::ReadFileBytes;

constexpr char kHoldFile[] = ".korvante-folder.lock";

// The test's process works in the fixture's folder while it lives.
class InFolder {
 public:
  explicit InFolder(const FixtureDir& dir) : before_(fs::current_path()) { fs::current_path(dir.Path("")); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST(FolderHold, TakesOverAKilledRunsFileAndLeavesNoneOfItsOwn) {
  struct Case {
    std::string name;
    bool file_before;    // a hold file stands there, held by no one (a killed run's)
    std::string bytes;   // what it holds
    bool file_after;     // it is still there once the hold is let go
  };
  const std::vector<Case> cases = {
      {"a folder without one", false, "", false},
      {"a killed run's empty file", true, "", false},
      {"someone's file of that name, not empty", true, "keep me", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    InFolder in(dir);
    if (c.file_before) dir.Write(kHoldFile, c.bytes);
    ASSERT_TRUE(platform::HoldWorkingFolder());
    // Held: a lock of another holder's is refused.
    const int other = ::open(kHoldFile, O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    platform::ReleaseWorkingFolder();
    EXPECT_EQ(fs::exists(dir.Path(kHoldFile)), c.file_after);
    if (c.file_after) {
      EXPECT_EQ(ReadFileBytes(dir.Path(kHoldFile)), c.bytes);
    }
  }
}

TEST(FolderHold, AFolderHeldByAnotherIsTaken) {
  FixtureDir dir;
  InFolder in(dir);
  const int other = ::open(kHoldFile, O_RDONLY | O_CREAT | O_EXCL, 0444);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(platform::HoldWorkingFolder());
  // Once the other lets go (its file removed first, as a run does), the folder is free.
  ::unlink(kHoldFile);
  ::close(other);
  EXPECT_TRUE(platform::HoldWorkingFolder());
  platform::ReleaseWorkingFolder();
  EXPECT_FALSE(fs::exists(dir.Path(kHoldFile)));
}

}  // namespace
}  // namespace korvante
#endif
