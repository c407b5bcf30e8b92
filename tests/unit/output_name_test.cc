// The output names: the name of each counter, which names are output names, and the
// names-taken line that spans them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/console_words.h"
#include "run/run.h"

namespace korvante {
namespace {

TEST(OutputName, NameOfACounter) {
  struct Case {
    int counter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, "OUTPUT.ASM"},    {1, "OUTPUT1.ASM"},   {9, "OUTPUT9.ASM"},
      {10, "OUTPUT10.ASM"}, {57, "OUTPUT57.ASM"}, {kLastOutputCounter, "OUTPUT98.ASM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(OutputName(c.counter), c.expected);
  }
}

TEST(OutputName, WhichNamesAreOutputNames) {
  struct Case {
    std::string name;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"OUTPUT.ASM", true},
      {"OUTPUT1.ASM", true},
      {"OUTPUT10.ASM", true},
      {"OUTPUT98.ASM", true},
      // Beyond the last counter, or a counter the program never spells.
      {"OUTPUT99.ASM", false},
      {"OUTPUT100.ASM", false},
      {"OUTPUT0.ASM", false},
      {"OUTPUT01.ASM", false},
      {"OUTPUT-1.ASM", false},
      {"OUTPUT 1.ASM", false},
      {"OUTPUT1E1.ASM", false},
      // Letter case, blanks and other endings are other names.
      {"output.asm", false},
      {"OUTPUT.asm", false},
      {"OUTPUT.ASM ", false},
      {" OUTPUT.ASM", false},
      {"OUTPUT.ASM.bak", false},
      {"OUTPUT1.TMP", false},
      {"SOURCE.ASM", false},
      {"OUTPUT", false},
      {".ASM", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsOutputName(c.name), c.expected);
  }
}

TEST(OutputName, EveryCounterGivesAnOutputNameOnce) {
  std::vector<std::string> names;
  for (int counter = 0; counter <= kLastOutputCounter; ++counter) {
    const std::string name = OutputName(counter);
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsOutputName(name));
    for (const std::string& earlier : names) EXPECT_NE(name, earlier);
    names.push_back(name);
  }
}

// The batch reads this line to learn that a cell's folder was full, so it must name the
// first and the last name the program tries.
TEST(OutputName, NamesTakenLineSpansTheNames) {
  EXPECT_EQ(std::string(kNamesTaken),
            OutputName(0) + " to " + OutputName(kLastOutputCounter) + " all exist - nothing written !!!");
}

}  // namespace
}  // namespace korvante
