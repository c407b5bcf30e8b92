// The file patterns that the tool expands itself where the shell does not: the matcher's
// rules and the files a pattern gives, in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tool.h"
#include "platform/platform.h"
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using testing_support::TilesTest;

TEST(NameMatches, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.ASM", "CELL.ASM", true},
      {"*.ASM", "cell.asm", true},
      {"*.asm", "CELL.ASM", true},
      {"*.ASM", "CELL.ASM.bak", false},
      {"*.ASM", ".ASM", false},  // a leading dot is matched only by a dot
      {".*", ".hidden", true},
      {"*", "", true},
      {"*", "A", true},
      {"?", "", false},
      {"?", "AB", false},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"?.DEM", "\xC3\xA4.DEM", true},   // ä is one character
      {"??.DEM", "\xC3\xA4.DEM", false},
      {"GR\xC3\x9C\xC3\x9F*", "gr\xC3\xBC\xC3\x9F" "e.ASM", true},  // Ü matches ü, ß is its own
      {"\xC3\x84*", "\xC3\xA4rger.ASM", true},  // Ä, ä
      {"\xC5\x81*", "\xC5\x82\xC3\xB3" "d\xC5\xBA.ASM", true},  // Ł, ł (Latin Extended-A)
      {"\xCE\xA3*", "\xCF\x82", true},          // capital sigma, final sigma
      {"\xD0\x96*", "\xD0\xB6.ASM", true},      // Ж, ж
      {"s*", "\xC5\xBF", false},                 // long s is no s
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYYcZ", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"N4?E01*B.DEM", "N47E011B.DEM", true},
      {"N4?E01*B.DEM", "N47W011B.DEM", false},
      {"*\xE4*", "x\xE4y", true},     // a byte that is no UTF-8 matches itself only
      {"*\xE4*", "x\xC3\xA4y", false},
      {"?", "\xE4", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

// A file of this UTF-8 name, made through the tool's own calls so that the name is the
// same on every host.
void Touch(const std::string& name) {
  const platform::ExactOpened made = platform::CreateExclusive(name);
  ASSERT_EQ(made.error, 0) << name;
  platform::CloseExact(made.handle);
}

using PatternsTest = TilesTest;

TEST_F(PatternsTest, FilesInTheOrderOfTheirBytes) {
  ASSERT_EQ(platform::MakeDirectory("cells 1"), 0);
  for (const char* name : {"b.ASM", "A.ASM", "\xC3\xA4 blank.ASM", "Z.asm", "Gr\xC3\xBC\xC3\x9F" "e.ASM", "n.DEM",
                           ".hidden.ASM"}) {
    Touch(std::string("cells 1/") + name);
  }
  struct Case {
    std::string pattern;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"cells 1/*.asm", {"cells 1/A.ASM", "cells 1/Gr\xC3\xBC\xC3\x9F" "e.ASM", "cells 1/Z.asm", "cells 1/b.ASM",
                          "cells 1/\xC3\xA4 blank.ASM"}},
      {"cells 1/?.ASM", {"cells 1/A.ASM", "cells 1/Z.asm", "cells 1/b.ASM"}},
      {"cells 1/\xC3\x84*", {"cells 1/\xC3\xA4 blank.ASM"}},
      {"cells 1/*.DEM", {"cells 1/n.DEM"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPattern(c.pattern), c.files) << c.pattern;
  // The folder part stays as written: the current folder gives bare names.
  Touch("x1.ASM");
  EXPECT_EQ(ExpandPattern("x?.ASM"), std::vector<std::string>{"x1.ASM"});
}

TEST_F(PatternsTest, PatternsThatNameNoFileAreWrongCalls) {
  ASSERT_EQ(platform::MakeDirectory("cells"), 0);
  Touch("cells/A.ASM");
  struct Case {
    const char* pattern;
    std::string message;
  };
  const Case cases[] = {
      {"cells/*.DEM", "no file matches cells/*.DEM"},
      {"cel?s/*.ASM", "only the last part of a name may hold * or ?, not the folder in cel?s/*.ASM"},
      {"nothere/*.ASM", "no file matches nothere/*.ASM: the folder nothere/ cannot be read: " +
                            platform::HostErrorWords(ENOENT)},
  };
  for (const Case& c : cases) {
    try {
      ExpandPattern(c.pattern);
      ADD_FAILURE() << c.pattern << " expanded";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.code, kExitUsage) << c.pattern;
      EXPECT_EQ(error.message, c.message);
    }
  }
}

}  // namespace
}  // namespace korvante::tiles
