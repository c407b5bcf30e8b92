// Text search, pieces and the lower-case form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/text.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ended;
using testing_support::Ending;
using testing_support::kReturned;
using testing_support::kTestPlace;

TEST(FindText, PositionOrEndOfRun) {
  struct Case {
    std::string t;
    Position start;
    std::string p;
    bool ends_run;
    Position expected;
  };
  const std::vector<Case> cases = {
      // An empty text gives 0 before the start is looked at.
      {"", 1, "x", false, 0},
      {"", 0, "x", false, 0},
      {"", 0, "", false, 0},
      {"", -5, "", false, 0},
      // An empty pattern is found at the start, as long as the start lies in the text.
      {"abc", 3, "", false, 3},
      {"abc", 4, "", false, 0},
      {"abc", 1, "", false, 1},
      {"abc", 1, "b", false, 2},
      {"abc", 2, "b", false, 2},
      {"abc", 3, "b", false, 0},
      {"abc", 99, "b", false, 0},
      {"abab", 2, "ab", false, 3},
      {"abc", 1, "abcd", false, 0},
      {"abc", 2, "bc", false, 2},
      {"ABC", 1, "b", false, 0},
      {std::string("a\0b", 3), 1, std::string("\0", 1), false, 2},
      {"a\xFF" "b", 1, "\xFF", false, 2},
      // A start below 1 ends the run, also for an empty pattern.
      {"abc", 0, "b", true, 0},
      {"abc", 0, "", true, 0},
      {"abc", -1, "a", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t=[" + c.t + "] start=" + std::to_string(c.start) + " p=[" + c.p + "]");
    Position got = -1;
    const std::string ending = Ending([&] { got = FindText(c.start, c.t, c.p, kTestPlace); });
    if (c.ends_run) {
      EXPECT_EQ(ending, Ended(Failure::InvalidCall, kTestPlace));
    } else {
      EXPECT_EQ(ending, kReturned);
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(FindText, WithoutStartSearchesFromOne) {
  struct Case {
    std::string t;
    std::string p;
    Position expected;
  };
  const std::vector<Case> cases = {
      {"", "", 0}, {"", "a", 0}, {"abc", "", 1}, {"abc", "c", 3}, {"abcabc", "ca", 3}, {"abc", "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t=[" + c.t + "] p=[" + c.p + "]");
    EXPECT_EQ(FindText(c.t, c.p), c.expected);
  }
}

TEST(Pieces, LeftRightMid) {
  enum class Op { Left, Right, Mid };
  struct Case {
    Op op;
    std::string t;
    Position s;  // MidPart only
    Position n;
    bool ends_run;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Op::Left, "abc", 0, 0, false, ""},
      {Op::Left, "abc", 0, 2, false, "ab"},
      {Op::Left, "abc", 0, 3, false, "abc"},
      {Op::Left, "abc", 0, 5, false, "abc"},
      {Op::Left, "", 0, 2, false, ""},
      {Op::Left, "abc", 0, -1, true, ""},
      {Op::Right, "abc", 0, 0, false, ""},
      {Op::Right, "abc", 0, 2, false, "bc"},
      {Op::Right, "abc", 0, 3, false, "abc"},
      {Op::Right, "abc", 0, 5, false, "abc"},
      {Op::Right, "", 0, 1, false, ""},
      {Op::Right, "abc", 0, -1, true, ""},
      {Op::Mid, "abc", 4, 2, false, ""},
      {Op::Mid, "abc", 2, 0, false, ""},
      {Op::Mid, "abc", 2, 5, false, "bc"},
      {Op::Mid, "abc", 1, 3, false, "abc"},
      {Op::Mid, "abc", 3, 1, false, "c"},
      {Op::Mid, "abc", 99, 0, false, ""},
      {Op::Mid, "", 1, 0, false, ""},
      {Op::Mid, std::string("a\0\xFF" "b", 4), 2, 2, false, std::string("\0\xFF", 2)},
      {Op::Mid, "abc", 0, 1, true, ""},
      {Op::Mid, "abc", 0, 0, true, ""},
      {Op::Mid, "abc", -3, 1, true, ""},
      {Op::Mid, "abc", 1, -1, true, ""},
      // Beyond the end is no excuse for a negative length.
      {Op::Mid, "abc", 4, -1, true, ""},
      {Op::Mid, "", 0, 1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("op=" + std::to_string(static_cast<int>(c.op)) + " t=[" + c.t + "] s=" +
                 std::to_string(c.s) + " n=" + std::to_string(c.n));
    Text got = "untouched";
    const std::string ending = Ending([&] {
      switch (c.op) {
        case Op::Left: got = LeftPart(c.t, c.n, kTestPlace); break;
        case Op::Right: got = RightPart(c.t, c.n, kTestPlace); break;
        case Op::Mid: got = MidPart(c.t, c.s, c.n, kTestPlace); break;
      }
    });
    if (c.ends_run) {
      EXPECT_EQ(ending, Ended(Failure::InvalidCall, kTestPlace));
    } else {
      EXPECT_EQ(ending, kReturned);
      EXPECT_EQ(got, c.expected);
    }
  }
}

// The capitals of code page 850 that have a small letter, and that small letter.
struct LowerPair {
  unsigned char capital;
  unsigned char small;
};
constexpr LowerPair kCodePage850Pairs[] = {
    {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
    {0x9A, 0x81}, {0x9D, 0x9B}, {0xA5, 0xA4}, {0xB5, 0xA0}, {0xB6, 0x83}, {0xB7, 0x85},
    {0xC7, 0xC6}, {0xD2, 0x88}, {0xD3, 0x89}, {0xD4, 0x8A}, {0xD6, 0xA1}, {0xD7, 0x8C},
    {0xD8, 0x8B}, {0xDE, 0x8D}, {0xE0, 0xA2}, {0xE2, 0x93}, {0xE3, 0x95}, {0xE5, 0xE4},
    {0xE8, 0xE7}, {0xE9, 0xA3}, {0xEA, 0x96}, {0xEB, 0x97}, {0xED, 0xEC},
};

TEST(LowerCase, Texts) {
  struct Case {
    std::string t;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
      {"abcxyz", "abcxyz"},
      // The neighbours of A-Z stay.
      {"@[`{", "@[`{"},
      {"LwmPoly2EX 3, 0", "lwmpoly2ex 3, 0"},
      {std::string("A\0Z\t\r\n", 6), std::string("a\0z\t\r\n", 6)},
      // D1 is a capital in code page 850 but has no small letter of its own here.
      {"\xD1", "\xD1"},
      {"\x7F\x81\xA0\xFF", "\x7F\x81\xA0\xFF"},
  };
  for (const LowerPair& pair : kCodePage850Pairs) {
    cases.push_back({std::string(1, static_cast<char>(pair.capital)), std::string(1, static_cast<char>(pair.small))});
    // The small letter itself stays.
    cases.push_back({std::string(1, static_cast<char>(pair.small)), std::string(1, static_cast<char>(pair.small))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("t=[" + c.t + "]");
    EXPECT_EQ(LowerCase(c.t), c.expected);
    Text into = "longer text that has to go";
    LowerCaseInto(c.t, into);
    EXPECT_EQ(into, c.expected);
  }
}

TEST(LowerCase, EveryByteKeepsItsPlace) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string expected = all;
  for (int b = 'A'; b <= 'Z'; ++b) expected[static_cast<std::size_t>(b)] = static_cast<char>(b + 32);
  for (const LowerPair& pair : kCodePage850Pairs) expected[pair.capital] = static_cast<char>(pair.small);
  const Text got = LowerCase(all);
  ASSERT_EQ(got.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    EXPECT_EQ(static_cast<unsigned char>(got[static_cast<std::size_t>(b)]),
              static_cast<unsigned char>(expected[static_cast<std::size_t>(b)]));
  }
}

}  // namespace
}  // namespace korvante

// The keyword search must give exactly the position that a search in the lower-case
// form gives, for any bytes around the keyword and in any mixture of case.
TEST(FindKeyword, AgreesWithSearchInLowerCaseForm) {
  const std::string keywords[] = {"lwmpoint", "lwmpoly2", "lwmpoly3ex", "lwmcellid",
                                  "lwmdataareadrawpolygons", "lwmfileheader", "l"};
  const char alphabet[] = {' ', '\t', 'l', 'L', 'w', 'W', 'm', 'M', 'p', 'P', 'o', 'O',
                           'i', 'n', 't', '2', '3', 'e', 'x', ',', ';', '\x4c' + 0x20,
                           '\x8e', '\xd1', '\0', '\xcc', '\xec'};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 20000; ++round) {
    const std::string& keyword = keywords[next() % std::size(keywords)];
    std::string text;
    const std::size_t length = next() % 40;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[next() % sizeof alphabet];
    if (next() % 2 == 0) {
      std::string inserted = keyword;
      for (char& c : inserted)
        if (c >= 'a' && c <= 'z' && next() % 2 == 0) c = static_cast<char>(c - 32);
      text.insert(text.empty() ? 0 : next() % text.size(), inserted);
    }
    ASSERT_EQ(korvante::FindKeyword(text, keyword),
              korvante::FindText(korvante::LowerCase(text), keyword))
        << "text [" << text << "] keyword " << keyword;
  }
}
