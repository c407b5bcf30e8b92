// What the two hosts mean alike where their systems differ: file identities, entries
// that a new file may replace, and the end of console input. Each test runs on POSIX
// and, in the Windows build, under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/io.h"
#include "platform/platform.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::FixtureDir;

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

}  // namespace
}  // namespace korvante
