// Tests of check's quick look against the whole check: for every source of the table, the
// check in nodem mode tells the same with and without the look; the look takes the
// plain ones (so that a batch of them is fast) and gives up on the rest, whichever
// pieces the bytes come in.
#include <algorithm>

#include "check/check.h"
#include "check/quick_look.h"
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

const std::string kPlain =
    "; a source\r\n"                                      // 1
    "        LWMFileHeader  513, 1, 0\r\n"                // 2
    "        LWMCellID  LWMCELL0, 231, 129\r\n"           // 3
    "        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6\r\n"  // 4
    "        LWMPoly2Ex  3, 1, 0, 0    ; pond\r\n"        // 5
    "        LWMPoint  10, 20\r\n"                        // 6
    "; inside\r\n"                                        // 7
    "        LWMPoint  30, 40\r\n"                        // 8
    "        LWMPoint  50, 60\r\n"                        // 9
    " \r\n"                                               // 10
    "        LWMPoly2  3, 1, 0, 0\r\n"                    // 11
    "        LWMPoint  70, 80\r\n"                        // 12
    "\r\n"                                                // 13
    "        LWMPoint  90, 100\r\n"                       // 14
    "        lwmpoint2 0007,1234567 ; kept\r\n";          // 15

std::string Told(const CheckResult& result) {
  std::string text = SummaryLine(result) + "\n";
  for (const Finding& finding : result.findings) text += FindingLine(result.source, finding) + "\n";
  return text;
}

std::optional<PlainCounts> LookInPieces(const std::string& bytes, std::size_t piece) {
  QuickLook look;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t count = std::min(piece, bytes.size() - at);
    std::copy_n(bytes.data() + at, count, look.Room().data());
    look.Took(count);
  }
  return look.End();
}

// The sizes of the pieces a source is fed in: a carried line of up to 4096 bytes.
constexpr std::size_t kPieces[] = {1, 2, 13, 64, 4097};

TEST_F(TilesTest, QuickLookTellsWhatTheWholeCheckTells) {
  struct Case {
    std::string what;
    std::string bytes;
    bool plain;  // taken by the quick look, in one block
    bool in_pieces = plain;  // and in small pieces, where a long line is carried from one to the next
  };
  std::string many = Replaced(kPlain, "LWMPoly2  3,", "LWMPoly2  3002,");
  for (int i = 0; i < 3000; ++i) many += "   LWMPOINT  " + std::to_string(i * 7) + " ,  " + std::to_string(i) + "\r\n";
  const Case cases[] = {
      {"plain", kPlain, true},
      {"many points, several blocks of pieces", many, true},
      {"no line end behind the last line", kPlain.substr(0, kPlain.size() - 2), true},
      {"a tab and a form feed in comments", Replaced(kPlain, "; inside", ";\tin\fside"), true},
      {"bytes of code page 850 in a comment", Replaced(kPlain, "pond", "Teich \x84\x94\x81"), true},
      // What the look leaves to the whole check, which may find nothing in it.
      {"LF alone", Replaced(kPlain, "30, 40\r\n", "30, 40\n"), false},
      {"CR alone", Replaced(kPlain, "30, 40\r\n", "30, 40\r"), false},
      {"CR alone at the end", kPlain.substr(0, kPlain.size() - 1), false},
      {"a NUL", Replaced(kPlain, "30, 40", "30, \0" "40"), false},
      {"a Ctrl-Z inside", Replaced(kPlain, "; inside", "\x1a inside"), false},
      {"a Ctrl-Z at the end", kPlain + "\x1a", false},
      // korvante's reader ends the file at a Ctrl-Z and drops a NUL, in a point's own
      // comment too: the look leaves both to the whole check.
      {"a Ctrl-Z in a point's comment", Replaced(kPlain, "; kept", "; ke\x1a" "pt"), false},
      {"a Ctrl-Z in a point's comment, more points behind", Replaced(kPlain, "30, 40", "30, 40 ;\x1a"), false},
      {"a NUL in a point's comment", Replaced(kPlain, "; kept", std::string("; ke\0pt", 7)), false},
      {"a NUL in a point's comment, more points behind", Replaced(kPlain, "30, 40", std::string("30, 40 ;\0", 9)),
       false},
      {"a stray control", Replaced(kPlain, "; inside", "; in\x01side"), false},
      {"a polygon the file ends in", Replaced(kPlain, "LWMPoly2  3,", "LWMPoly2  4,"), false},
      {"a header among the points", Replaced(kPlain, "LWMPoint  50, 60", "LWMPoly2  1, 0, 0, 0"), false},
      {"a count that is no whole number", Replaced(kPlain, "LWMPoly2Ex  3,", "LWMPoly2Ex  2.5,"), false},
      {"a count of 0", Replaced(kPlain, "LWMPoly2Ex  3,", "LWMPoly2Ex  0,"), false},
      {"eight digits", Replaced(kPlain, "30, 40", "12345678, 40"), false},
      {"a number korvante cannot hold", Replaced(kPlain, "30, 40", "3E99, 40"), false},
      {"a point without a comma", Replaced(kPlain, "30, 40", "30 40"), false},
      {"a point with a fraction", Replaced(kPlain, "30, 40", "30.5, 40"), false},
      {"a point with three fields", Replaced(kPlain, "30, 40", "30, 40, 7"), false},
      {"a comma behind the keyword", Replaced(kPlain, "LWMPoint  30", "LWMPoint,30"), false},
      {"a tab before the keyword", Replaced(kPlain, "        LWMPoint  30", "\tLWMPoint  30"), false},
      {"an LWM3 polygon", Replaced(kPlain, "; a source", "  LWMPoly3 1, 0, 0, 0"), false},
      {"no polygon", "; nothing\r\n        LWMFileHeader  513, 1, 0\r\n", false},
      {"empty", "", false},
      {"a header with an l in its fields", Replaced(kPlain, "0, 0    ; pond", "0, lake"), false},
      {"a drawing area of four fields", Replaced(kPlain, "0, 0, 1, 4, 6", "0, 0, 1, 4"), false},
      {"a line longer than a carried line", Replaced(kPlain, "; inside", "; " + std::string(9000, 'x')), true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WriteFile("S.ASM", test.bytes);
    CheckOptions quick;
    quick.mode = CheckMode::NoDem;
    CheckOptions whole = quick;
    whole.quick_look = false;
    const CheckResult told = CheckSource("S.ASM", whole);
    EXPECT_EQ(Told(CheckSource("S.ASM", quick)), Told(told));
    const std::optional<PlainCounts> looked = QuickLookAtFile("S.ASM");
    ASSERT_EQ(looked.has_value(), test.plain) << Told(told);
    if (looked) {
      EXPECT_EQ(told.level, CheckLevel::Clean);
      EXPECT_EQ(looked->lines, told.lines);
      EXPECT_EQ(looked->polygons, told.polygons);
      EXPECT_EQ(looked->points, told.points);
    }
    for (const std::size_t piece : kPieces) {
      const std::optional<PlainCounts> pieces = LookInPieces(test.bytes, piece);
      EXPECT_EQ(pieces.has_value(), test.in_pieces) << piece;
      if (pieces && looked) {
        EXPECT_EQ(pieces->lines, looked->lines) << piece;
      }
    }
  }
}

}  // namespace
}  // namespace korvante::tiles
