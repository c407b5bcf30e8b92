// What the two hosts mean alike where their systems differ: file identities, entries
// that a new file may replace (no directory, no link to one, no read-only file), and the
// end of console input, the job threads, and the tile tool's exact-name calls. Each test
// runs on POSIX and, in the Windows build, under Wine.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "io/io.h"
#include "platform/platform.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ended;
using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::kReturned;
using testing_support::kTestPlace;
using testing_support::ReadFileBytes;
namespace fs = std::filesystem;

// Two handles of one file are the same file; an identity the host could not give is
// no file's, not even the same as another such identity.
TEST(FileIdentity, OnlyKnownIdentitiesMatch) {
  FixtureDir dir;
  const std::string a = dir.Write("A.TXT", "a\r\n");
  const std::string b = dir.Write("B.TXT", "b\r\n");
  const platform::Opened a1 = platform::OpenExisting(a);
  const platform::Opened a2 = platform::OpenExisting(a);
  const platform::Opened b1 = platform::OpenExisting(b);
  ASSERT_EQ(a1.failure, Failure::None);
  ASSERT_EQ(a2.failure, Failure::None);
  ASSERT_EQ(b1.failure, Failure::None);
  platform::FileIdentity by_name;
  ASSERT_TRUE(platform::IdentityOfName(a, by_name));
  struct Case {
    std::string name;
    platform::FileIdentity x, y;
    bool same;
  };
  const platform::FileIdentity none = platform::IdentityOf(platform::kNoHandle);
  const std::vector<Case> cases = {
      {"one file, two handles", platform::IdentityOf(a1.handle), platform::IdentityOf(a2.handle), true},
      {"one file, by name and by handle", by_name, platform::IdentityOf(a1.handle), true},
      {"two files", platform::IdentityOf(a1.handle), platform::IdentityOf(b1.handle), false},
      {"no handle and a file", none, platform::IdentityOf(a1.handle), false},
      {"no handle, twice", none, platform::IdentityOf(platform::kNoHandle), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SameFile(c.x, c.y), c.same);
    EXPECT_EQ(platform::SameFile(c.y, c.x), c.same);
  }
  for (const platform::Opened& opened : {a1, a2, b1}) platform::Close(opened.handle);
}

// A file created in place of an existing entry takes the name only: a link to a file is
// removed and the file behind it stays as it was; a directory, or a link to one, is
// never removed, so the file cannot be created.
TEST(CreateForOutput, ReplacesNoDirectoryNorALinkToOne) {
  struct Case {
    std::string name;
    std::string ending;
  };
  const std::string returned(kReturned);
  const std::string refused = Ended(Failure::PathFileAccess, kTestPlace);
  const std::vector<Case> cases = {
      {"a file", returned},
      {"a link to a file", returned},
      {"a directory", refused},
      {"a link to a directory", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    dir.Write("KEEP.TXT", "keep\r\n");
    fs::create_directory(dir.Path("DIR"));
    const std::string temp = dir.Path("TEMP1.TMP");
    std::error_code error;
    if (c.name == "a file") dir.Write("TEMP1.TMP", "old\r\n");
    if (c.name == "a link to a file") fs::create_symlink(dir.Path("KEEP.TXT"), temp, error);
    if (c.name == "a directory") fs::create_directory(temp);
    if (c.name == "a link to a directory") fs::create_directory_symlink(dir.Path("DIR"), temp, error);
    if (error) {
      // Making links may need a right the test does not have (Windows).
      std::cout << "  " << c.name << ": skipped, no link made here: " << error.message() << "\n";
      continue;
    }
    const fs::file_type before = fs::symlink_status(temp).type();
    StartRun();
    EXPECT_EQ(Ending([&] {
                CreateForOutput(kChannelWrite, temp, true, kTestPlace);
                WriteTextLine(kChannelWrite, "new", kTestPlace);
                CloseChannel(kChannelWrite, kTestPlace);
              }),
              c.ending);
    CloseAllChannelsQuietly();
    if (c.ending == returned) {
      EXPECT_EQ(fs::symlink_status(temp).type(), fs::file_type::regular);
      EXPECT_EQ(ReadFileBytes(temp), "new\r\n");
    } else {
      EXPECT_EQ(fs::symlink_status(temp).type(), before);
    }
    EXPECT_EQ(ReadFileBytes(dir.Path("KEEP.TXT")), "keep\r\n");
    EXPECT_TRUE(fs::is_directory(dir.Path("DIR")));
  }
}

// A read-only file is never replaced, whoever runs the program: root on POSIX is
// refused as an administrator is on Windows.
TEST(CreateForOutput, ReplacesNoReadOnlyFile) {
  FixtureDir dir;
  const std::string temp = dir.Write("TEMP1.TMP", "old\r\n");
  fs::permissions(temp, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  StartRun();
  EXPECT_EQ(Ending([&] { CreateForOutput(kChannelWrite, temp, true, kTestPlace); }),
            Ended(Failure::AccessDenied, kTestPlace));
  CloseAllChannelsQuietly();
  EXPECT_EQ(ReadFileBytes(temp), "old\r\n");
  fs::permissions(temp, fs::perms::owner_write, fs::perm_options::add);
}

// Standard input read from a file while this lives, and put back afterwards. On Windows
// the C runtime's _dup2 also moves the process's standard input handle.
class InputFromFile {
 public:
  explicit InputFromFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
#ifdef _WIN32
    saved_ = ::_dup(0);
    moved_ = file_ != nullptr && saved_ >= 0 && ::_dup2(::_fileno(file_), 0) == 0;
#else
    saved_ = ::dup(0);
    moved_ = file_ != nullptr && saved_ >= 0 && ::dup2(::fileno(file_), 0) == 0;
#endif
  }
  ~InputFromFile() {
#ifdef _WIN32
    if (moved_) ::_dup2(saved_, 0);
    if (saved_ >= 0) ::_close(saved_);
#else
    if (moved_) ::dup2(saved_, 0);
    if (saved_ >= 0) ::close(saved_);
#endif
    if (file_ != nullptr) std::fclose(file_);
  }
  InputFromFile(const InputFromFile&) = delete;
  InputFromFile& operator=(const InputFromFile&) = delete;
  bool moved() const { return moved_; }

 private:
  std::FILE* file_;
  int saved_ = -1;
  bool moved_ = false;
};

// A lane's jobs run one after the other in the order given, more of them than wait at
// once included, whatever the other lane does meanwhile; what a job wrote is there once
// it has been waited for.
TEST(Jobs, ALanesJobsRunInTheOrderGiven) {
  struct Step {
    int* next;   // the lane's count, touched by its jobs alone
    int ran_as;  // which job of its lane in order this one ran as
  };
  constexpr std::size_t kSteps = 100;  // for each lane, given in turns
  constexpr platform::Lane kLanes[] = {platform::Lane::Reads, platform::Lane::Writes};
  std::array<int, 2> next{};
  std::array<std::array<Step, kSteps>, 2> steps{};
  std::array<std::array<platform::JobTicket, kSteps>, 2> tickets{};
  for (std::size_t i = 0; i < kSteps; ++i) {
    for (std::size_t lane = 0; lane < 2; ++lane) {
      steps[lane][i] = Step{&next[lane], -1};
      tickets[lane][i] = platform::GiveJob(kLanes[lane], [](void* context) {
        Step& step = *static_cast<Step*>(context);
        step.ran_as = (*step.next)++;
      }, &steps[lane][i]);
    }
  }
  for (std::size_t lane = 0; lane < 2; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    platform::WaitForJob(kLanes[lane], tickets[lane][49]);
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(steps[lane][i].ran_as, static_cast<int>(i)) << "job " << i;
  }
  platform::WaitForJobs();
  for (std::size_t lane = 0; lane < 2; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    for (std::size_t i = 0; i < kSteps; ++i) EXPECT_EQ(steps[lane][i].ran_as, static_cast<int>(i)) << "job " << i;
  }
}

// Once standard input has ended, a run reads nothing more from it, even when the file
// behind it grows; a new run reads on.
TEST(ConsoleReadLine, TheEndOfInputStaysForTheRun) {
  FixtureDir dir;
  const std::string path = dir.Write("answers.txt", "one\r\n");
  InputFromFile input(path);
  ASSERT_TRUE(input.moved());
  platform::ConsoleStart();
  std::string line;
  EXPECT_TRUE(platform::ConsoleReadLine(line));
  EXPECT_EQ(line, "one");
  EXPECT_FALSE(platform::ConsoleReadLine(line));
  std::ofstream(path, std::ios::binary | std::ios::app) << "two\n";
  EXPECT_FALSE(platform::ConsoleReadLine(line));
  platform::ConsoleStart();
  EXPECT_TRUE(platform::ConsoleReadLine(line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(platform::ConsoleReadLine(line));
  platform::ConsoleEnd();
}

// A folder held for a tool's job: another holder (another thread here, as another
// process would be) is kept out until it is let go, and nothing of the hold is in the
// folder.
TEST(FolderHold, AnotherFolderForAToolsJob) {
  FixtureDir dir;
  const std::string folder = dir.Path("");
  std::promise<void> held;
  std::promise<void> done;
  std::thread holder([&] {
    platform::FolderHold hold;
    EXPECT_EQ(platform::HoldFolder(folder, ".job.lock", hold), platform::FolderHoldResult::Held);
    held.set_value();
    done.get_future().wait();
    platform::LetGoOfFolder(hold);
  });
  held.get_future().wait();
  platform::FolderHold other;
  EXPECT_EQ(platform::HoldFolder(folder, ".job.lock", other), platform::FolderHoldResult::Taken);
  done.set_value();
  holder.join();
  EXPECT_EQ(platform::HoldFolder(folder, ".job.lock", other), platform::FolderHoldResult::Held);
  platform::LetGoOfFolder(other);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// What a call of the tile tool does to the entries of a small folder, or the host's error
// number it gives instead, with everything else left as it was.
TEST(ExactCalls, DoWhatTheyNameOrGiveTheHostsError) {
  using Call = std::function<int(const FixtureDir&)>;
  struct Case {
    std::string name;
    Call call;
    int error;
    std::vector<std::pair<std::string, std::string>> after;  // entry: bytes, "/" a folder, "-" gone
  };
  const auto at = [](const FixtureDir& dir, const char* name) { return dir.Path(name); };
  const std::string with_nul("A.TXT\0.BAK", 10);
  const std::vector<Case> cases = {
      {"rename over a file", [&](auto& d) { return platform::RenameOver(at(d, "A.TXT"), at(d, "B.TXT")); }, 0,
       {{"A.TXT", "-"}, {"B.TXT", "a"}}},
      {"rename a missing file", [&](auto& d) { return platform::RenameOver(at(d, "NO.TXT"), at(d, "B.TXT")); },
       ENOENT, {{"B.TXT", "b"}}},
      {"link a new name", [&](auto& d) { return platform::LinkNew(at(d, "A.TXT"), at(d, "C.TXT")); }, 0,
       {{"A.TXT", "a"}, {"C.TXT", "a"}}},
      {"link onto a taken name", [&](auto& d) { return platform::LinkNew(at(d, "A.TXT"), at(d, "B.TXT")); }, EEXIST,
       {{"A.TXT", "a"}, {"B.TXT", "b"}}},
      {"remove a file", [&](auto& d) { return platform::RemoveFile(at(d, "A.TXT")); }, 0, {{"A.TXT", "-"}}},
      {"remove a missing file", [&](auto& d) { return platform::RemoveFile(at(d, "NO.TXT")); }, ENOENT, {}},
      {"remove a name cut short by a NUL", [&](auto& d) { return platform::RemoveFile(d.Path("") + with_nul); },
       EINVAL, {{"A.TXT", "a"}}},
      {"rename to a name cut short by a NUL",
       [&](auto& d) { return platform::RenameOver(at(d, "B.TXT"), d.Path("") + with_nul); }, EINVAL,
       {{"A.TXT", "a"}, {"B.TXT", "b"}}},
      {"make a folder", [&](auto& d) { return platform::MakeDirectory(at(d, "NEW")); }, 0, {{"NEW", "/"}}},
      {"make a folder that is there", [&](auto& d) { return platform::MakeDirectory(at(d, "DIR")); }, EEXIST,
       {{"DIR/IN.TXT", "in"}}},
      {"make a folder where a file is", [&](auto& d) { return platform::MakeDirectory(at(d, "A.TXT")); }, EEXIST,
       {{"A.TXT", "a"}}},
      {"remove an empty folder", [&](auto& d) { return platform::RemoveEmptyDirectory(at(d, "EMPTY")); }, 0,
       {{"EMPTY", "-"}}},
      {"remove a folder with a file", [&](auto& d) { return platform::RemoveEmptyDirectory(at(d, "DIR")); },
       ENOTEMPTY, {{"DIR/IN.TXT", "in"}}},
      {"create over a file", [&](auto& d) { return platform::CreateExclusive(at(d, "A.TXT")).error; }, EEXIST,
       {{"A.TXT", "a"}}},
      {"create over a folder", [&](auto& d) { return platform::CreateExclusive(at(d, "EMPTY")).error; }, EEXIST,
       {{"EMPTY", "/"}}},
      {"create in a missing folder", [&](auto& d) { return platform::CreateExclusive(at(d, "NO/A.TXT")).error; },
       ENOENT, {{"NO", "-"}}},
      {"open a missing file", [&](auto& d) { return platform::OpenExact(at(d, "NO.TXT")).error; }, ENOENT, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureDir dir;
    dir.Write("A.TXT", "a");
    dir.Write("B.TXT", "b");
    fs::create_directory(dir.Path("DIR"));
    dir.Write("DIR/IN.TXT", "in");
    fs::create_directory(dir.Path("EMPTY"));
    EXPECT_EQ(c.call(dir), c.error) << platform::HostErrorWords(c.error);
    for (const auto& [entry, bytes] : c.after) {
      SCOPED_TRACE(entry);
      const fs::file_status status = fs::symlink_status(dir.Path(entry));
      if (bytes == "-") {
        EXPECT_FALSE(fs::exists(status));
      } else if (bytes == "/") {
        EXPECT_TRUE(fs::is_directory(status));
      } else {
        EXPECT_EQ(ReadFileBytes(dir.Path(entry)), bytes);
      }
    }
  }
}

// A file made by CreateExclusive holds exactly the bytes written, read back through
// OpenExact in pieces as small as asked for.
TEST(ExactCalls, WhatIsWrittenReadsBack) {
  FixtureDir dir;
  const std::string path = dir.Path("NEW.BIN");
  constexpr char kBytes[] = "line\r\nlone\nnul\0ctrl-z\x1a\xff end";
  const std::string bytes(kBytes, sizeof kBytes - 1);
  const platform::ExactOpened made = platform::CreateExclusive(path);
  ASSERT_EQ(made.error, 0);
  EXPECT_EQ(platform::WriteExact(made.handle, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(platform::CloseExact(made.handle), 0);
  const platform::ExactOpened opened = platform::OpenExact(path);
  ASSERT_EQ(opened.error, 0);
  std::string read;
  char piece[7];
  for (;;) {
    int error = 0;
    const long long got = platform::ReadExact(opened.handle, piece, sizeof piece, error);
    ASSERT_GE(got, 0) << platform::HostErrorWords(error);
    if (got == 0) break;
    read.append(piece, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(platform::CloseExact(opened.handle), 0);
  EXPECT_EQ(read, bytes);
}

// The tool's names are not the program's: no drive letter is dropped, no "\" turned and
// no other letter case looked up, where the host tells them apart (POSIX).
TEST(ExactCalls, TakeNoDosMappingNorCaseLookup) {
  FixtureDir dir;
  fs::create_directory(dir.Path("Sub"));
  dir.Write("Sub/F.TXT", "f");
  if (fs::exists(dir.Path("Sub\\F.TXT")) || fs::exists(dir.Path("sub/f.txt")))
    GTEST_SKIP() << "this host takes \\ as a separator, or names without regard to case";
  struct Case {
    std::string name;
    bool opens;
  };
  const std::vector<Case> cases = {
      {dir.Path("Sub/F.TXT"), true},
      {dir.Path("Sub\\F.TXT"), false},
      {dir.Path("sub/f.txt"), false},
      {"C:" + dir.Path("Sub/F.TXT"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::Opened program = platform::OpenExisting(c.name);
    ASSERT_EQ(program.failure, Failure::None) << "the program finds it";
    platform::Close(program.handle);
    const platform::ExactOpened tool = platform::OpenExact(c.name);
    EXPECT_EQ(tool.error, c.opens ? 0 : ENOENT);
    if (tool.error == 0) platform::CloseExact(tool.handle);
  }
}

// The reasons the tool shows are the C library's words, the same on both hosts.
TEST(ExactCalls, HostErrorWordsAreTheLibrarysOwn) {
  struct Case {
    int error;
    std::string words;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory"}, {EEXIST, "File exists"},
      {ENOSPC, "No space left on device"},   {EACCES, "Permission denied"},
      {ENOTEMPTY, "Directory not empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::HostErrorWords(c.error), c.words) << c.error;
}

#ifdef _WIN32
// One rule makes every name wide: UTF-8 where it is well-formed, the ANSI code page
// otherwise, so that both spellings of one character name one file; and wmain's wide
// arguments come back as UTF-8.
TEST(ExactCalls, NamesBecomeWideByOneRule) {
  FixtureDir dir;
  const platform::ExactOpened utf8 = platform::CreateExclusive(dir.Path("") + "\xC3\xA4.TXT");
  ASSERT_EQ(utf8.error, 0);
  platform::CloseExact(utf8.handle);
  EXPECT_TRUE(fs::exists(fs::path(dir.Path("")) / fs::path(L"\u00E4.TXT")));
  if (GetACP() == 1252) {
    EXPECT_EQ(platform::CreateExclusive(dir.Path("") + "\xE4.TXT").error, EEXIST);
  }
  EXPECT_EQ(platform::NameOfWide(L"\u00E4\u20AC.TXT"), "\xC3\xA4\xE2\x82\xAC.TXT");
  EXPECT_EQ(platform::NameOfWide(L"a\xD800" L"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(platform::NameOfWide(L""), "");
}
#endif

}  // namespace
}  // namespace korvante
