// Text search, pieces and the lower-case form.
#include <gtest/gtest.h>

#include <cstdint>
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

// Code page 850 above byte 127, as the Unicode characters its bytes stand for: the
// published code page, not the program's table, so that the small letter of each
// capital is found here without it.
constexpr std::uint16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// What LowerCase must make of byte `b`: A-Z their small letters; a capital of code page
// 850 (a Latin-1 capital, U+00C0 to U+00DE but the multiplication sign) the byte of its
// small letter (the code point 0x20 further on) where the code page has one; every other
// byte itself. The capital eth (D1) keeps its byte too: the program's rule leaves it out.
unsigned char ExpectedLower(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 32);
  if (b < 0x80 || b == 0xD1) return b;
  const std::uint16_t code = kCodePage850[b - 0x80];
  if (code < 0x00C0 || code > 0x00DE || code == 0x00D7) return b;
  for (int small = 0x80; small < 0x100; ++small)
    if (kCodePage850[small - 0x80] == code + 0x20) return static_cast<unsigned char>(small);
  return b;
}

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
  int capitals = 0;
  for (int b = 0x80; b < 0x100; ++b) {
    const auto capital = static_cast<unsigned char>(b);
    const unsigned char small = ExpectedLower(capital);
    if (small == capital) continue;
    ++capitals;
    cases.push_back({std::string(1, static_cast<char>(capital)), std::string(1, static_cast<char>(small))});
    // The small letter itself stays.
    cases.push_back({std::string(1, static_cast<char>(small)), std::string(1, static_cast<char>(small))});
  }
  // The capitals of code page 850 with a small letter of their own, eth left out.
  EXPECT_EQ(capitals, 29);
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
  std::string expected;
  for (int b = 0; b < 256; ++b) expected.push_back(static_cast<char>(ExpectedLower(static_cast<unsigned char>(b))));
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

TEST(CharacterCount, UtfEightCountsOnceAndOtherTextByBytes) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},
      {"CELL", 4},
      {"K\xC3\x84SE", 4},           // a two-byte character
      {"\xE2\x82\xAC" "1", 2},      // three bytes
      {"\xF0\x9F\x97\xBB", 1},      // four bytes
      {"K\xC4SE", 4},               // code page 850 or Latin-1: no UTF-8, each byte counts
      {"\xC3", 1},                  // cut short
      {"A\xC3" "B", 3},             // a lead without its follower
      {"\xC0\x80", 2},              // an overlong form is no UTF-8
      {"\xF5\x80\x80\x80", 4},      // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(korvante::CharacterCount(c.text), c.count) << c.text;
}
