// The short ways for the usual point statement and polygon header against the general
// rules, on the same statements: tens of thousands of random ones near the usual shapes,
// and the shapes that real sources and temporary files hold, which must take the short
// way.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "lwm/fast_paths.h"
#include "lwm/point_lines.h"
#include "output/output.h"
#include "output/point_line.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::kTestPlace;
using testing_support::ReadFileBytes;
using testing_support::kReturned;
using testing_support::PaddedStatement;

constexpr HeaderPlaces kLwm2Places{places::kPolyComma1, places::kPolyComma2, places::kPolyComma3,
                                   places::kPolyLeft,   places::kPolyRest,   places::kPolyCountPiece,
                                   places::kPolyCountNumber};

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The number text that a kept DigitText stands for.
std::string TextOf(const DigitText& kept) { return KeptText(kept); }

// Picks one of the options, the first ones more often.
template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&options)[N]) {
  std::geometric_distribution<std::size_t> skew(0.6);
  return options[skew(rng) % N];
}

std::string AnyCase(std::mt19937& rng, std::string word) {
  for (char& c : word)
    if (c >= 'a' && c <= 'z' && (rng() & 1)) c = static_cast<char>(c - 32);
  return word;
}

// A point statement of `fields` fields, mostly of the usual shape, often just off it.
std::string RandomPoint(std::mt19937& rng, int fields) {
  static const char* const kLead[] = {"        ", "      ", "", " ", "\t", "  \t", ";", "x"};
  static const char* const kKeyword[] = {"lwmpoint", "lwmpoint", "lwmpoin", "lwmpoinx", "lwm point"};
  static const char* const kSkipped[] = {" ", "3", ",", "x", "5", "\t", ";"};
  static const char* const kBefore[] = {" ", "", "   ", "  ", "\t", "\n", "\r"};
  static const char* const kNumber[] = {"228", "1",   "52",     "0",       "1234567", "007", "",
                                        "12345678", "-5",  "+5",   "1.5",     ".5",      "1e3", "1 2",
                                        "&H1F", "2d",  "0000000", "99999999"};
  static const char* const kAfter[] = {"", " ", "  ", "\t", ";", "x"};
  static const char* const kSeparator[] = {",", ",", ";", " ", "", ",,"};
  static const char* const kTail[] = {"", " ", "  ", ",3", ", 4", " x", ".", "e", "E5", "d", "\t", "5", " ;",
                                      "; 5, 6", ";,", "  ; lwmpoint 1, 2", ";.5"};
  std::string text = Pick(rng, kLead);
  text += AnyCase(rng, Pick(rng, kKeyword));
  text += Pick(rng, kSkipped);
  for (int i = 0; i < fields; ++i) {
    text += Pick(rng, kBefore);
    text += Pick(rng, kNumber);
    text += Pick(rng, kAfter);
    if (i + 1 < fields) text += Pick(rng, kSeparator);
  }
  return text + Pick(rng, kTail);
}

// A point line near the shape that the first pass writes, often just off it.
std::string RandomWrittenPoint(std::mt19937& rng) {
  static const char* const kKeyword[] = {"      LWMPoint3  ", "      LWMPoint3 ", "      lwmpoint3  ",
                                         "       LWMPoint3  ", "      LWMPoint4  ", "      LWMPoint3, "};
  static const char* const kNumber[] = {" 1",   " 228", " 0",  " 1234567", " 9999999", " 007", " 12345678",
                                        " -5",  " 1.5", "  3", "",         " 1e3",     "5",    " 25 5"};
  static const char* const kSeparator[] = {",  ", ",  ", ", ", ",   ", ",  ,", ";  "};
  static const char* const kTail[] = {"", "", " ", ",", "x", "5", ".5", " ;", ";5"};
  std::string text = Pick(rng, kKeyword);
  for (int i = 0; i < 3; ++i) {
    text += Pick(rng, kNumber);
    if (i < 2) text += Pick(rng, kSeparator);
  }
  return text + Pick(rng, kTail);
}

std::string RandomHeader(std::mt19937& rng, const std::string& keyword) {
  static const char* const kLead[] = {"        ", "", "  ", "\t", "x", ";"};
  static const char* const kEx[] = {"ex", "", "ex", "e"};
  static const char* const kSeparator[] = {" ", " ", ",", "x", ""};
  static const char* const kCount[] = {" 91", "7", "  3", "", "-3", "1.5", "x", "1 2", ",", "l"};
  static const char* const kField[] = {" 0", " 249", "", " l", " abc", " lwmpoly2ex", " lwmfileheader", " 3"};
  std::string text = Pick(rng, kLead);
  text += AnyCase(rng, keyword + Pick(rng, kEx));
  text += Pick(rng, kSeparator);
  text += Pick(rng, kCount);
  const int commas = static_cast<int>(rng() % 6);
  for (int i = 0; i < commas; ++i) text += std::string(",") + Pick(rng, kField);
  return text;
}

TEST(UsualStatements, PointsReadAsTheGeneralRuleReadsThem) {
  std::mt19937 rng(20240613);
  for (const int count : {2, 3}) {
    int usual = 0;
    constexpr int kStatements = 30000;
    for (int n = 0; n < kStatements; ++n) {
      const std::string text = RandomPoint(rng, count + static_cast<int>(rng() % 3) - 1);
      SCOPED_TRACE("count " + std::to_string(count) + ", text=[" + text + "]");
      const PaddedStatement statement(text);
      float fast[3] = {-1, -1, -1};
      DigitText texts[3];
      if (!ReadUsualPoint(statement.view(), count, fast, texts)) continue;
      ++usual;
      // Digits kept as they stand must be the number text of the value read.
      for (int i = 0; i < count; ++i) {
        if (texts[i].length() != 0) {
          EXPECT_EQ(TextOf(texts[i]), NumberText(fast[i])) << "field " << i;
        }
      }
      PointXY xy;
      PointXYH xyh;
      bool is_point = false;
      ASSERT_EQ(Ending([&] {
                  is_point = count == 2 ? ParseIfPointByRule(statement.view(), xy)
                                        : ParseIfPoint3ByRule(statement.view(), xyh);
                }),
                kReturned);
      ASSERT_TRUE(is_point);
      if (count == 2) {
        EXPECT_EQ(Bits(fast[0]), Bits(xy.Xp));
        EXPECT_EQ(Bits(fast[1]), Bits(xy.Yp));
      } else {
        EXPECT_EQ(Bits(fast[0]), Bits(xyh.Xp));
        EXPECT_EQ(Bits(fast[1]), Bits(xyh.Yp));
        EXPECT_EQ(Bits(fast[2]), Bits(xyh.height));
      }
    }
    // Both ways must have had their share, or the comparison says little.
    EXPECT_GT(usual, kStatements / 10) << "count " << count;
    EXPECT_LT(usual, kStatements * 9 / 10) << "count " << count;
  }
}

// The passes hand a polygon's lines over whole, comment and all: whichever way a line
// takes, it must give what the general rule gives on its statement part, the run's end
// included.
TEST(UsualStatements, LinesReadAsTheRuleReadsTheirStatement) {
  std::mt19937 rng(1313);
  constexpr int kLines = 30000;
  for (int n = 0; n < kLines; ++n) {
    const bool lwm3 = (rng() & 1) != 0;
    const std::string text = lwm3 && (rng() & 1) ? RandomWrittenPoint(rng) : RandomPoint(rng, lwm3 ? 3 : 2);
    SCOPED_TRACE(std::string(lwm3 ? "LWM3" : "LWM2") + ", line=[" + text + "]");
    const PaddedStatement line(text);
    const PaddedStatement statement(text.substr(0, text.find(';')));
    bool is_point = false;
    bool by_rule = false;
    if (lwm3) {
      PointXYH got{-1, -1, -1};
      PointXYH expected{-1, -1, -1};
      DigitText texts[2];
      const std::string ending = Ending([&] { is_point = ParseIfPoint3Statement(line.view(), got, texts); });
      ASSERT_EQ(ending, Ending([&] { by_rule = ParseIfPoint3ByRule(statement.view(), expected); }));
      if (ending != kReturned) continue;
      EXPECT_EQ(Bits(got.Xp), Bits(expected.Xp));
      EXPECT_EQ(Bits(got.Yp), Bits(expected.Yp));
      EXPECT_EQ(Bits(got.height), Bits(expected.height));
    } else {
      PointXY got{-1, -1};
      PointXY expected{-1, -1};
      DigitText texts[2];
      const std::string ending = Ending([&] { is_point = ParseIfPointStatement(line.view(), got, texts); });
      ASSERT_EQ(ending, Ending([&] { by_rule = ParseIfPointByRule(statement.view(), expected); }));
      if (ending != kReturned) continue;
      EXPECT_EQ(Bits(got.Xp), Bits(expected.Xp));
      EXPECT_EQ(Bits(got.Yp), Bits(expected.Yp));
    }
    EXPECT_EQ(is_point, by_rule);
  }
}

TEST(UsualStatements, WrittenPointsReadAsTheUsualWayReadsThem) {
  std::mt19937 rng(1302);
  int written = 0;
  constexpr int kStatements = 30000;
  for (int n = 0; n < kStatements; ++n) {
    const std::string text = RandomWrittenPoint(rng);
    SCOPED_TRACE("text=[" + text + "]");
    const PaddedStatement statement(text);
    float fast[3] = {-1, -1, -1};
    DigitText texts[3];
    if (!ReadWrittenPoint(statement.view(), fast, texts)) continue;
    ++written;
    // The usual way agrees with the general rule (above); this one must agree with it.
    float usual[3] = {-2, -2, -2};
    DigitText usual_texts[3];
    ASSERT_TRUE(ReadUsualPoint(statement.view(), 3, usual, usual_texts));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Bits(fast[i]), Bits(usual[i])) << "field " << i;
    for (int i = 0; i < 2; ++i) {
      EXPECT_NE(texts[i].length(), 0u) << "field " << i;
      EXPECT_EQ(TextOf(texts[i]), TextOf(usual_texts[i])) << "field " << i;
    }
  }
  EXPECT_GT(written, kStatements / 10);
  EXPECT_LT(written, kStatements * 9 / 10);
}

// The final pass writes X and Y of the first pass's own point lines from their digits,
// without reading them as numbers: the block it writes from a polygon's lines must be
// the one that the general rule's numbers give.
TEST(UsualStatements, FinalPassBlocksAsTheGeneralRuleGivesThem) {
  std::mt19937 rng(1304);
  // Heights scaled by 1 from 0 up, so that what the test's lines hold shows.
  constexpr HeightRange kRange{0, 1, 1};
  FixtureDir dir;
  int written = 0;
  int points = 0;
  for (int polygon = 0; polygon < 20; ++polygon) {
    SCOPED_TRACE("polygon " + std::to_string(polygon));
    std::string lines;
    PointBuffer expected;
    for (int n = 0; n < 1000; ++n) {
      // The last line is a point, so that the polygon ends with the lines.
      const std::string text = n == 999 ? "      LWMPoint3   1,   2,   3"
                               : rng() % 4 ? RandomWrittenPoint(rng)
                                           : RandomPoint(rng, 3);
      // A whole-line comment goes elsewhere, and a line end inside would split the line.
      if (text.empty() || text[0] == ';' || text.find_first_of("\r\n") != std::string::npos) continue;
      PointXYH point;
      bool is_point = false;
      if (Ending([&] { is_point = ParseIfPoint3ByRule(text.substr(0, text.find(';')), point); }) != kReturned)
        continue;
      lines += text + "\r\n";
      if (!is_point) continue;
      expected.push_back(PointEntry{point.Xp, point.Yp, ScaleHeight(point.height, kRange), {}, {}});
      float height;
      DigitText texts[2];
      written += ReadWrittenPointTexts(PaddedStatement(text).view(), height, texts) ? 1 : 0;
    }
    points += static_cast<int>(expected.size());
    const PolygonHeader header{"  LWMPoly3  1, 0, 2", static_cast<float>(expected.size())};
    const auto write = [&](const std::string& name, const auto& block) {
      CreateForOutput(kChannelWrite, dir.Path(name), true, kTestPlace);
      SourceLine line;
      if constexpr (std::is_same_v<std::decay_t<decltype(block)>, PointLines>) {
        WritePolygonBlock(header, block, kRange, line, kChannelWrite, kTestPlace);
      } else {
        PointLines made;
        for (const PointEntry& point : block) made.Took(PointLineInto(point, made.Room()));
        WritePolygonBlock(header, made, kRange, line, kChannelWrite, kTestPlace);
      }
      CloseAllChannels(kTestPlace);
      return ReadFileBytes(dir.Path(name));
    };
    StartRun();
    OpenForInput(kChannelRead, dir.Write("temp.tmp", lines), kTestPlace);
    PointLines read;
    ReadFinalPoints(kChannelRead, header, kRange, read);
    const std::string got = write("got.asm", read);
    StartRun();
    EXPECT_EQ(got, write("expected.asm", expected));
  }
  // Both ways must have had their share.
  EXPECT_GT(written, points / 10);
  EXPECT_LT(written, points * 9 / 10);
}

TEST(UsualStatements, HeadersBuiltAsTheGeneralRuleBuildsThem) {
  std::mt19937 rng(7);
  const HeaderPlaces& where = kLwm2Places;
  int usual = 0;
  constexpr int kStatements = 30000;
  for (int n = 0; n < kStatements; ++n) {
    const bool lwm2 = (rng() & 1) != 0;
    const std::string keyword = lwm2 ? "lwmpoly2" : "lwmpoly3";
    const std::string text = RandomHeader(rng, keyword);
    SCOPED_TRACE("text=[" + text + "]");
    // The classification takes a short way too; it must find what the three keyword
    // searches find, in their order.
    if (lwm2) {
      const StatementKind expected = FindKeyword(text, "lwmfileheader") > 0 ? StatementKind::FileHeader
                                     : FindKeyword(text, "lwmdataareadrawpolygons") > 0
                                         ? StatementKind::DrawPolygons
                                     : FindKeyword(text, "lwmpoly2") > 0 ? StatementKind::PolygonHeader
                                                                         : StatementKind::Other;
      EXPECT_EQ(ClassifyStatement(text), expected);
    }
    PolygonHeader fast{"before", -1};
    if (!ReadUsualHeader(text, keyword, keyword + "ex", where, fast)) continue;
    ++usual;
    PolygonHeader general{"before", -1};
    ASSERT_EQ(Ending([&] { ParseHeaderByRule(text, keyword, keyword + "ex", where, general); }), kReturned);
    EXPECT_EQ(fast.Poly3Header, general.Poly3Header);
    EXPECT_EQ(Bits(fast.PointCount), Bits(general.PointCount));
  }
  EXPECT_GT(usual, kStatements / 10);
  EXPECT_LT(usual, kStatements * 9 / 10);
}

// The shapes of real sources and temporary files take the short way; the general rule
// gives the same, as the tests above hold.
TEST(UsualStatements, RealShapesTakeTheShortWay) {
  struct Case {
    std::string text;
    int count;
    bool usual;
    float x, y, height;
    std::string x_text = "", y_text = "";  // the digits kept; "" where none are
  };
  const std::vector<Case> cases = {
      {"        LWMPoint  1, 228", 2, true, 1, 228, 0, " 1", " 228"},
      {"        LWMPoint  205, 144 ", 2, true, 205, 144, 0, " 205", " 144"},  // the statement part before a comment
      {"      LWMPoint3   119,   176,   0", 3, true, 119, 176, 0, " 119", " 176"},
      {"\tLWMPoint 1, 2", 2, false, 0, 0, 0},  // a tab before the keyword
      {"lwmpoint 0001234, 7654321", 2, true, 1234, 7654321, 0, "", " 7654321"},  // a leading zero
      {"      lwmpoint3 0, 7", 2, true, 0, 7, 0, "", " 7"},  // 0, which the first pass makes 1
      {"  LwMpOiNt 12 ,  34  ", 2, true, 12, 34, 0, " 12", " 34"},
      {"  lwmpoint 1, 2, 3", 2, true, 1, 2, 0, " 1", " 2"},  // a field behind the two is not read
      {"  lwmpoint 12345678, 2", 2, false, 0, 0, 0},   // more than 7 digits
      {"  lwmpoint 1 2, 3", 2, false, 0, 0, 0},        // a blank inside the number
      {"  lwmpoint -5, 3", 2, false, 0, 0, 0},
      {"  lwmpoint 5, 3.5", 2, false, 0, 0, 0},
      {"  lwmpoint 5, 3e2", 2, false, 0, 0, 0},
      {"  lwmpoint 5,3", 2, false, 0, 0, 0},           // shorter than any usual statement
      {std::string(40, ' ') + "lwmpoint 5, 3", 2, false, 0, 0, 0},  // longer than 48 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    const PaddedStatement statement(c.text);
    float values[3] = {-1, -1, -1};
    DigitText texts[3];
    ASSERT_EQ(ReadUsualPoint(statement.view(), c.count, values, texts), c.usual);
    if (!c.usual) continue;
    EXPECT_EQ(values[0], c.x);
    EXPECT_EQ(values[1], c.y);
    EXPECT_EQ(TextOf(texts[0]), c.x_text);
    EXPECT_EQ(TextOf(texts[1]), c.y_text);
    if (c.count == 3) {
      EXPECT_EQ(values[2], c.height);
    }
  }
  // The first pass's own point lines take the shortest way; anything else the others.
  struct WrittenCase {
    std::string text;
    bool written;
  };
  const std::vector<WrittenCase> written_cases = {
      {"      LWMPoint3   119,   176,   0", true},
      {"      LWMPoint3   1,   2,   3", true},
      {"      LWMPoint3   1234567,   7654321,   9999999", true},
      {"      LWMPoint3   119,   176,   0 ", false},  // anything behind the height
      {"      LWMPoint3   119,  176,   0", false},    // two blanks behind a comma
      {"      LWMPoint3   017,   176,   0", false},   // a leading zero in X
      {"      LWMPoint3   17,   176,   007", true},   // in the height it is only read
      {"      LWMPoint3   12345678,   1,   0", false},
      {"      lwmpoint3   119,   176,   0", false},
  };
  for (const WrittenCase& c : written_cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    const PaddedStatement statement(c.text);
    float values[3];
    DigitText texts[3];
    EXPECT_EQ(ReadWrittenPoint(statement.view(), values, texts), c.written);
  }
  PolygonHeader header;
  EXPECT_TRUE(ReadUsualHeader("        LWMPoly2Ex  91, 0, 249, 3", "lwmpoly2", "lwmpoly2ex", kLwm2Places, header));
  EXPECT_EQ(header.Poly3Header, "        LWMPoly3Ex  91, 0, 249");
  EXPECT_EQ(header.PointCount, 91);
  EXPECT_TRUE(ReadUsualHeader("  LWMPoly3  10, 1, 210,  0, 0, 0, 0", "lwmpoly3", "lwmpoly3ex", kLwm2Places, header));
  EXPECT_EQ(header.Poly3Header, "  LWMPoly3  10, 1, 210");
  EXPECT_EQ(header.PointCount, 10);
  // Another keyword behind the first could change the kind or the form: the general rule.
  EXPECT_FALSE(ReadUsualHeader("  LWMPoly2 3, 1, 2, lwmpoly2ex", "lwmpoly2", "lwmpoly2ex", kLwm2Places, header));
}

}  // namespace
}  // namespace korvante

// --- point lines taken many at a time where they stand in the block ------------------

namespace korvante {
namespace {

// A random whole number's digits: 1 to 7 of them, now and then 8 or a leading zero.
std::string RandomDigits(std::mt19937& rng) {
  const auto length = static_cast<unsigned>(rng() % 16 == 0 ? 8 : 1 + rng() % 7);
  std::string digits;
  for (unsigned i = 0; i < length; ++i) digits += static_cast<char>('0' + rng() % 10);
  if (digits[0] == '0' && rng() % 4 != 0) digits[0] = '1';
  return digits;
}

// A usual LWM2 point line of one of a few shapes, so that runs of one shape and changes
// of shape both come; now and then any other line near it.
std::string ShapedPoint(std::mt19937& rng, int& shape) {
  static const char* const kLead[] = {"        LWMPoint  ", "  lwmpoint ", "\tLWMPOINT3   ",
                                      "        LWMPoint   ", "LWMPoint x"};
  static const char* const kGap[] = {", ", ",", " , ", ",    ", "  ,"};
  static const char* const kEnd[] = {"", "", "", " ", " ; p", "  ", "\t", ";"};
  if (rng() % 50 == 0) shape = static_cast<int>(rng() % 5);
  switch (rng() % 40) {
    case 0: return RandomPoint(rng, 2);
    case 1: return "; a comment " + RandomDigits(rng);
    case 2: return "";
    case 3: return " ";
    default: break;
  }
  return std::string(kLead[shape]) + RandomDigits(rng) + kGap[shape] + RandomDigits(rng) + Pick(rng, kEnd);
}

// What one polygon's reading gave: its point lines as they go out, the whole-line
// comments written, the line behind the polygon and the lines read.
struct PolygonRead {
  std::string points;
  std::string comments;
  std::string next;
  std::uint64_t lines = 0;
};

// Reads a polygon of `count` points from `file` as the first pass reads it without
// tiles (`runs`), or each line the general way, with the first pass's rule that a 0 is
// written as 1.
PolygonRead ReadFirstPassPolygon(const FixtureDir& dir, const std::string& file, float count, bool runs) {
  PolygonRead read;
  const std::string ending = Ending([&] {
    OpenForInput(kChannelRead, dir.Path(file), kTestPlace);
    CreateForOutput(kChannelWrite, dir.Path("comments.txt"), true, kTestPlace);
    PointLines lines;
    if (runs) {
      SourceWalk walk;
      walk.header.PointCount = count;
      HeightRange range;
      usual::PointShape shape;
      ReadFirstPassPoints(kChannelRead, HeightSource{}, walk, lines, range, shape);
    } else {
      ReadPolygonPoints(kChannelRead, kChannelWrite, count, [&](PaddedLine line) {
        PointXY xy;
        DigitText texts[2];
        if (!ParseIfPointStatement(line, xy, texts)) return false;
        const PointEntry point{xy.Xp == 0 ? 1 : xy.Xp, xy.Yp == 0 ? 1 : xy.Yp, 0, texts[0], texts[1]};
        lines.Took(PointLineInto(point, lines.Room()));
        return true;
      });
    }
    read.points = lines.text();
    read.next = AtEndOfFile(kChannelRead, kTestPlace) ? "(end)" : std::string(ReadTextLineView(kChannelRead, kTestPlace).text());
    read.lines = LinesRead(kChannelRead);
    CloseAllChannels(kTestPlace);
  });
  EXPECT_EQ(ending, kReturned);
  read.comments = ReadFileBytes(dir.Path("comments.txt"));
  return read;
}

// Each line that the line reader takes the short way is read as ParseIfPointStatement
// reads it, its numbers made or not.
void ExpectLinesReadAsStatements(const FixtureDir& dir, const std::string& file) {
  StartRun();
  OpenForInput(kChannelRead, dir.Path(file), kTestPlace);
  usual::PointShape shapes[2];
  int short_way = 0;
  while (!AtEndOfFile(kChannelRead, kTestPlace)) {
    const LinesAhead ahead = LinesAheadOf(kChannelRead);
    const PaddedLine line = ReadTextLineView(kChannelRead, kTestPlace);
    SCOPED_TRACE("line [" + std::string(line.text()) + "]");
    float values[2][2];
    DigitText texts[2][2];
    const unsigned taken[2] = {
        ahead.size() == 0 ? 0 : ReadUsualPointLine<false>(ahead.data(), ahead.size(), shapes[0], values[0], texts[0]),
        ahead.size() == 0 ? 0 : ReadUsualPointLine<true>(ahead.data(), ahead.size(), shapes[1], values[1], texts[1])};
    ASSERT_EQ(taken[0], taken[1]);
    if (taken[0] == 0) continue;
    ++short_way;
    ASSERT_EQ(taken[0], line.size() + 2);
    PointXY xy;
    DigitText general[2];
    ASSERT_TRUE(ParseIfPointStatement(line, xy, general));
    const float numbers[2] = {xy.Xp, xy.Yp};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Bits(values[1][i]), Bits(numbers[i]));
      EXPECT_EQ(TextOf(texts[0][i]), TextOf(texts[1][i]));
      // The kept digits, or the number where there are none, are the number's text.
      EXPECT_EQ(texts[0][i].length() != 0 ? TextOf(texts[0][i]) : NumberText(values[0][i]), NumberText(numbers[i]));
    }
  }
  CloseAllChannels(kTestPlace);
  EXPECT_GT(short_way, 1000);
}

void ExpectSameReads(const PolygonRead& runs, const PolygonRead& lines) {
  EXPECT_EQ(runs.points, lines.points);
  EXPECT_EQ(runs.comments, lines.comments);
  EXPECT_EQ(runs.next, lines.next);
  EXPECT_EQ(runs.lines, lines.lines);
}

// Lines that the general rule reads without ending the run, up to `bytes`, ended by CR LF.
template <class Make>
std::string PolygonLines(std::size_t bytes, int& points, Make&& make) {
  std::string lines;
  points = 0;
  while (lines.size() < bytes) {
    const std::string text = make();
    if (text.find_first_of("\r\n") != std::string::npos) continue;
    bool is_point = false;
    if (!text.empty() && text[0] == ';') {
    } else if (PointXY xy; Ending([&] { is_point = ParseIfPointByRule(text.substr(0, text.find(';')), xy); }) != kReturned) {
      continue;
    }
    points += is_point ? 1 : 0;
    lines += text + "\r\n";
  }
  return lines;
}

// Several blocks of lines, so that lines stand across block ends at many places: the
// points, the comments copied, where the reading stops and the lines counted are the
// same as the general way's, with and without the numbers made.
TEST(PointLines, FirstPassRunsReadWhatTheGeneralWayReads) {
  std::mt19937 rng(20270105);
  FixtureDir dir;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int shape = 0;
    int points = 0;
    const std::string lines = PolygonLines(2 * kChannelBufferSize + 5000, points, [&] { return ShapedPoint(rng, shape); });
    dir.Write("source.asm", lines + "        LWMPoly2Ex  3, 0, 1, 2\r\n");
    // The count falls short of the points once, so the reading stops inside them.
    const float count = static_cast<float>(round == 1 ? points - 7 : points);
    StartRun();
    const PolygonRead general = ReadFirstPassPolygon(dir, "source.asm", count, false);
    StartRun();
    ExpectSameReads(ReadFirstPassPolygon(dir, "source.asm", count, true), general);
    ExpectLinesReadAsStatements(dir, "source.asm");
  }
}

// A usual line at every place around the block's end: it is read whole, by the general
// way where it does not stand wholly in the block.
TEST(PointLines, LinesAroundTheBlockEnd) {
  FixtureDir dir;
  const std::string point = "        LWMPoint  1234567, 7654321";
  for (std::size_t before = 1; before <= point.size() + 4; ++before) {
    SCOPED_TRACE("the line starts " + std::to_string(before) + " bytes before the block end");
    const std::string filler = "; " + std::string(kChannelBufferSize - before - 4, 'x') + "\r\n";
    dir.Write("source.asm", filler + point + "\r\n" + point + "\r\n        LWMPoint  5, 6\r\n");
    StartRun();
    const PolygonRead general = ReadFirstPassPolygon(dir, "source.asm", 3, false);
    StartRun();
    const PolygonRead runs = ReadFirstPassPolygon(dir, "source.asm", 3, true);
    ExpectSameReads(runs, general);
    EXPECT_EQ(std::count(runs.points.begin(), runs.points.end(), '\n'), 3);
  }
}

// The final pass's block from many blocks of its lines, near the written shape and off
// it, with a range that scales: what the general rule's numbers give.
TEST(PointLines, FinalPassRunsWriteWhatTheGeneralWayWrites) {
  std::mt19937 rng(1701);
  FixtureDir dir;
  HeightRange range{-12, 3000, 0};
  ComputeZScale(range);
  const auto written = [&] {
    switch (rng() % 12) {
      case 0: return RandomPoint(rng, 3);
      case 1: return RandomWrittenPoint(rng);
      case 2: return std::string("; comment");
      case 3: return std::string(" ");
      default: break;
    }
    return "      LWMPoint3   " + RandomDigits(rng) + ",   " + RandomDigits(rng) + ",   " + RandomDigits(rng);
  };
  int points = 0;
  std::string lines;
  while (lines.size() < 2 * kChannelBufferSize + 5000) {
    const std::string text = written();
    if (text.find_first_of("\r\n") != std::string::npos) continue;
    PointXYH point;
    bool is_point = false;
    if (text[0] != ';' && Ending([&] { is_point = ParseIfPoint3ByRule(text.substr(0, text.find(';')), point); }) != kReturned)
      continue;
    points += is_point ? 1 : 0;
    lines += text + "\r\n";
  }
  dir.Write("temp.tmp", lines);
  const PolygonHeader header{"  LWMPoly3  1, 0, 2", static_cast<float>(points)};
  const auto written_block = [&](bool runs) {
    OpenForInput(kChannelRead, dir.Path("temp.tmp"), kTestPlace);
    CreateForOutput(kChannelWrite, dir.Path("out.asm"), true, kTestPlace);
    PointLines made;
    if (runs) {
      ReadFinalPoints(kChannelRead, header, range, made);
    } else {
      ReadPolygonPoints(kChannelRead, kChannelWrite, header.PointCount, [&](PaddedLine line) {
        PointXYH point;
        DigitText texts[2];
        if (!ParseIfPoint3Statement(line, point, texts)) return false;
        made.Took(PointLineInto(PointEntry{point.Xp, point.Yp, ScaleHeight(point.height, range), texts[0], texts[1]},
                                made.Room()));
        return true;
      });
    }
    SourceLine line;
    WritePolygonBlock(header, made, range, line, kChannelWrite, kTestPlace);
    CloseAllChannels(kTestPlace);
    return ReadFileBytes(dir.Path("out.asm"));
  };
  const auto block = [&](bool runs) {
    std::string bytes;
    StartRun();
    EXPECT_EQ(Ending([&] { bytes = written_block(runs); }), kReturned);
    return bytes;
  };
  const std::string general = block(false);
  EXPECT_EQ(block(true), general);
  EXPECT_GT(general.size(), kChannelBufferSize);
}


}  // namespace
}  // namespace korvante
