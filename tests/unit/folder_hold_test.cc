// The hold of the working folder on POSIX: a lock on an empty file in the folder, which
// a run removes at its end and takes over from a killed run; another holder keeps it out.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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
    ASSERT_EQ(platform::HoldWorkingFolder(), platform::FolderHoldResult::Held);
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
  EXPECT_EQ(platform::HoldWorkingFolder(), platform::FolderHoldResult::Taken);
  // Once the other lets go (its file removed first, as a run does), the folder is free.
  ::unlink(kHoldFile);
  ::close(other);
  EXPECT_EQ(platform::HoldWorkingFolder(), platform::FolderHoldResult::Held);
  platform::ReleaseWorkingFolder();
  EXPECT_FALSE(fs::exists(dir.Path(kHoldFile)));
}

// Entries that are no plain lock file, made in `folder` at the lock file's name; the
// canary is a file outside the folder that a link leads to.
enum class Odd { Directory, LinkToFile, LinkToNull, Dangling, Fifo, Unopenable };
struct OddCase {
  const char* name;
  Odd odd;
};
constexpr OddCase kOddCases[] = {
    {"a directory", Odd::Directory},      {"a link to a file", Odd::LinkToFile},
    {"a link to /dev/null", Odd::LinkToNull}, {"a link that leads nowhere", Odd::Dangling},
    {"a fifo", Odd::Fifo},                {"a file this user may not open", Odd::Unopenable},
};

void MakeOdd(Odd odd, const std::string& at, const std::string& canary) {
  switch (odd) {
    case Odd::Directory: ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); return;
    case Odd::LinkToFile: ASSERT_EQ(::symlink(canary.c_str(), at.c_str()), 0); return;
    case Odd::LinkToNull: ASSERT_EQ(::symlink("/dev/null", at.c_str()), 0); return;
    case Odd::Dangling: ASSERT_EQ(::symlink((canary + ".none").c_str(), at.c_str()), 0); return;
    case Odd::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); return;
    case Odd::Unopenable: {
      // Not empty, so that a user who may open it (root) holds it and leaves it.
      const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0000);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "x", 1), 1);
      ::close(fd);
      return;
    }
  }
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// In a folder that can be read, an odd entry in the lock file's place leaves the folder's
// own lock: the run holds the folder, a second holder is kept out by it, and neither the
// entry nor what a link leads to is changed. (Root may open any file: to it the file it
// may not open is a plain lock file, held all the same.)
TEST(FolderHold, AnOddLockFileLeavesTheFolderItself) {
  for (const OddCase& c : kOddCases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    const std::string canary = dir.Write("canary", "canary bytes");
    ASSERT_EQ(::mkdir(dir.Path("cell").c_str(), 0755), 0);
    const std::string cell = dir.Path("cell");
    const std::string lock = cell + "/" + std::string(platform::kFolderLockName);
    MakeOdd(c.odd, lock, canary);
    const struct stat canary_before = StatOf(canary);
    const struct stat lock_before = StatOf(lock);

    platform::KorvanteHold first;
    ASSERT_EQ(platform::HoldKorvanteFolder(cell, first), platform::FolderHoldResult::Held);
    EXPECT_NE(first.folder, platform::kNoHandle);
    {
      InFolder in_cell_dir(dir);
      fs::current_path(cell);
      EXPECT_EQ(platform::HoldWorkingFolder(), platform::FolderHoldResult::Taken);
    }
    platform::LetGoOfKorvanteFolder(first);
    platform::KorvanteHold again;
    EXPECT_EQ(platform::HoldKorvanteFolder(cell, again), platform::FolderHoldResult::Held);
    platform::LetGoOfKorvanteFolder(again);

    const struct stat lock_after = StatOf(lock);
    EXPECT_EQ(lock_after.st_ino, lock_before.st_ino);
    EXPECT_EQ(lock_after.st_mode, lock_before.st_mode);
    const struct stat canary_after = StatOf(canary);
    EXPECT_EQ(canary_after.st_mtim.tv_sec, canary_before.st_mtim.tv_sec);
    EXPECT_EQ(canary_after.st_mtim.tv_nsec, canary_before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFileBytes(canary), "canary bytes");
  }
}

// A tool's own hold is its lock file alone: an odd entry in its place is told, never
// followed or changed.
TEST(FolderHold, AToolsHoldTellsAnOddLockFile) {
  for (const OddCase& c : kOddCases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    const std::string canary = dir.Write("canary", "canary bytes");
    ASSERT_EQ(::mkdir(dir.Path("cell").c_str(), 0755), 0);
    const std::string lock = dir.Path("cell") + "/.job.lock";
    MakeOdd(c.odd, lock, canary);
    const struct stat before = StatOf(lock);
    platform::FolderHold hold;
    // Root may open the file, which is then a plain lock file.
    const bool plain = c.odd == Odd::Unopenable && ::geteuid() == 0;
    EXPECT_EQ(platform::HoldFolder(dir.Path("cell"), ".job.lock", hold),
              plain ? platform::FolderHoldResult::Held : platform::FolderHoldResult::InTheWay);
    platform::LetGoOfFolder(hold);
    EXPECT_EQ(StatOf(lock).st_ino, before.st_ino);
    EXPECT_EQ(ReadFileBytes(canary), "canary bytes");
  }
}

// The hold's result in a child process as a user other than root (root may open and
// list anything): 0 held, 1 taken, 2 in the way, 77 when no such user can be had.
int HoldAsAnotherUser(const std::string& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    platform::KorvanteHold hold;
    const platform::FolderHoldResult result = platform::HoldKorvanteFolder(folder, hold);
    platform::LetGoOfKorvanteFolder(hold);
    switch (result) {
      case platform::FolderHoldResult::Held: ::_exit(0);
      case platform::FolderHoldResult::Taken: ::_exit(1);
      case platform::FolderHoldResult::InTheWay: ::_exit(2);
    }
    ::_exit(3);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// In a folder that can be written but not read (0333), an odd entry in the lock file's
// place leaves no hold at all: the run is told so, and nothing is made there. A plain
// lock file, or none, is held as ever.
TEST(FolderHold, AnOddLockFileInAFolderThatCannotBeReadStops) {
  struct Row {
    const char* name;
    std::optional<Odd> odd;  // none: the lock file is plain, or there is none
    bool plain_file;
    int expected;
  };
  std::vector<Row> rows = {{"no lock file", std::nullopt, false, 0}, {"a plain lock file", std::nullopt, true, 0}};
  for (const OddCase& c : kOddCases) rows.push_back({c.name, c.odd, false, 2});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixtureDir dir;
    ::chmod(dir.Path("").c_str(), 0755);
    const std::string canary = dir.Write("canary", "canary bytes");
    const std::string cell = dir.Path("cell");
    ASSERT_EQ(::mkdir(cell.c_str(), 0755), 0);
    const std::string lock = cell + "/" + std::string(platform::kFolderLockName);
    if (row.odd) MakeOdd(*row.odd, lock, canary);
    if (row.plain_file) {
      const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0444);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    ASSERT_EQ(::chmod(cell.c_str(), 0333), 0);
    const int result = HoldAsAnotherUser(cell);
    ::chmod(cell.c_str(), 0755);
    if (result == 77) GTEST_SKIP() << "no other user to be (setuid to 65534 refused)";
    EXPECT_EQ(result, row.expected);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cell)) names.push_back(entry.path().filename().string());
    // A plain empty lock file is a killed run's: taken over and removed.
    const std::vector<std::string> expected_names =
        row.odd ? std::vector<std::string>{std::string(platform::kFolderLockName)} : std::vector<std::string>{};
    EXPECT_EQ(names, expected_names);
    EXPECT_EQ(ReadFileBytes(canary), "canary bytes");
  }
}

}  // namespace
}  // namespace korvante
#endif
