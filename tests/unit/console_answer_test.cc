// How one line typed at a console question becomes the answer, or is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io.h"

namespace korvante {
namespace {

TEST(ParseAnswer, AnswerOrRefusal) {
  struct Case {
    std::string line;
    bool accepted;
    std::string answer;  // when accepted
  };
  const std::vector<Case> cases = {
      {"  abc  ", true, "abc"},
      {"abc", true, "abc"},
      {"a b", true, "a b"},
      {"C:\\mapdata\\DEMs\\", true, "C:\\mapdata\\DEMs\\"},
      // An unquoted answer ends at its first comma, and the comma counts as more text.
      {"abc, def", false, ""},
      {"abc,", false, ""},
      {"abc   ,  ", false, ""},
      {",abc", false, ""},
      {",", false, ""},
      // Quotes hold commas and blanks; blanks may follow the closing quote.
      {"\"a,b\"", true, "a,b"},
      {"\"abc\"  ", true, "abc"},
      {"\"  abc  \"", true, "  abc  "},
      {"\"\"", true, ""},
      {"\"abc\" x", false, ""},
      {"\"abc\",", false, ""},
      {"\"abc\"\"def\"", false, ""},
      // Without its closing quote the answer runs to the end of the line.
      {"  \"abc", true, "abc"},
      {"\"abc  ", true, "abc  "},
      {"\"", true, ""},
      // A quote that is not the first character is an ordinary one.
      {"ab\"c\"", true, "ab\"c\""},
      // Blanks and tabs are skipped at the start; only blanks are trimmed at the end.
      {"\t\tabc", true, "abc"},
      {" \t \"a b\"", true, "a b"},
      {"abc\t", true, "abc\t"},
      {"abc \t ", true, "abc \t"},
      {"", true, ""},
      {"   ", true, ""},
      {"\t \t", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line=[" + c.line + "]");
    Text answer = "left over";
    const bool accepted = ParseAnswer(c.line, answer);
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(answer, c.answer);
    }
  }
}

}  // namespace
}  // namespace korvante
