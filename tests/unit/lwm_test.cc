// The LWM source: the line reader, the cell scan and the polygon statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lwm/lwm.h"
#include "text/text.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ended;
using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::ReadFileBytes;
using testing_support::kReturned;
using testing_support::kTestPlace;

// --- line reader -------------------------------------------------------------------

// Copies `input` as a pass does for statements it does not rewrite.
std::string PassThrough(const FixtureDir& dir, const std::string& input) {
  const std::string in = dir.Write("in.asm", input);
  const std::string out = dir.Path("out.asm");
  OpenForInput(kChannelRead, in, kTestPlace);
  CreateForOutput(kChannelWrite, out, true, kTestPlace);
  SourceLine line;
  while (!AtEndOfFile(kChannelRead, kTestPlace))
    if (ReadSourceLine(line, kChannelRead, kChannelWrite) == LineKind::Statement) FlushSourceLine(line, kChannelWrite);
  CloseAllChannels(kTestPlace);
  return ReadFileBytes(out);
}

TEST(LineReader, LinesComeBackAsRead) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"statement, blanks, comment", "  lwmpoint 1, 2   ; a comment; more\r\n",
       "  lwmpoint 1, 2   ; a comment; more\r\n"},
      {"ends in a semicolon", "  dw 0;\r\n", "  dw 0;\r\n"},
      {"only a semicolon", ";\r\n", ";\r\n"},
      {"whole-line comment", "; lwmpoly2ex 3, 0, 0\r\n", "; lwmpoly2ex 3, 0, 0\r\n"},
      {"blank then semicolon", " ;x\r\n", " ;x\r\n"},
      {"one blank is dropped", " \r\n", ""},
      {"two blanks are kept", "  \r\n", "  \r\n"},
      {"empty line is kept", "\r\n", "\r\n"},
      {"one blank between lines", "a\r\n \r\nb\r\n", "a\r\nb\r\n"},
      {"blank and tab kept", " \t\r\n", " \t\r\n"},
      {"last line gets its line end", "abc", "abc\r\n"},
      {"lf inside a line stays", "a\nb ;c\r\n", "a\nb ;c\r\n"},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    std::string written;
    const std::string ending = Ending([&] { written = PassThrough(dir, c.input); });
    EXPECT_EQ(ending, kReturned);
    EXPECT_EQ(written, c.expected);
  }
}

TEST(LineReader, StatementAndCommentSplit) {
  struct Case {
    std::string line;
    LineKind kind;
    std::string text;
    std::string pending;
    std::string copied;  // what the read itself wrote to the output
  };
  const std::vector<Case> cases = {
      {"lwmpoint 1, 2  ; c; d", LineKind::Statement, "lwmpoint 1, 2  ", "; c; d", ""},
      {"stmt;", LineKind::Statement, "stmt", ";", ""},
      {" ;x", LineKind::Statement, " ", ";x", ""},
      {"a \"b;c\"", LineKind::Statement, "a \"b", ";c\"", ""},
      {"plain", LineKind::Statement, "plain", "", ""},
      {"", LineKind::Statement, "", "", ""},
      {";", LineKind::WholeLineComment, "", "", ";\r\n"},
      {"; lwmcellid x", LineKind::WholeLineComment, "", "", "; lwmcellid x\r\n"},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("line=[" + c.line + "]");
    StartRun();
    OpenForInput(kChannelRead, dir.Write("in.asm", c.line + "\r\n"), kTestPlace);
    CreateForOutput(kChannelWrite, dir.Path("out.asm"), true, kTestPlace);
    SourceLine line;
    EXPECT_EQ(ReadSourceLine(line, kChannelRead, kChannelWrite), c.kind);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.pendingComment, c.pending);
    CloseAllChannels(kTestPlace);
    EXPECT_EQ(ReadFileBytes(dir.Path("out.asm")), c.copied);
    // Inside a polygon the same line gives the same statement; its comment is not kept.
    // A whole-line comment is copied, and the next line is the one taken.
    OpenForInput(kChannelRead, dir.Write("in.asm", c.line + "\r\n" + c.line + "\r\nnext\r\n"), kTestPlace);
    CreateForOutput(kChannelWrite, dir.Path("out.asm"), true, kTestPlace);
    std::string taken;
    ReadPolygonPoints(kChannelRead, kChannelWrite, 1, [&](PaddedLine got) {
      taken = StatementPart(got);
      return true;
    });
    EXPECT_EQ(taken, c.kind == LineKind::WholeLineComment ? "next" : c.text);
    CloseAllChannels(kTestPlace);
    EXPECT_EQ(ReadFileBytes(dir.Path("out.asm")),
              c.kind == LineKind::WholeLineComment ? c.copied + c.copied : c.copied);
  }
}

TEST(LineReader, CommentWaitsForTheFlush) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // each read; only the last is flushed
    std::string expected;
  };
  const std::vector<Case> cases = {
      // A line without a comment of its own takes the comment still pending.
      {"pending comment kept", {"a ;c1", "b"}, "b;c1\r\n"},
      {"replaced by the next comment", {"a ;c1", "b ;c2"}, "b ;c2\r\n"},
      {"a flushed comment is gone", {"a ;c1"}, "a ;c1\r\n"},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    std::string input;
    for (const std::string& l : c.lines) input += l + "\r\n";
    OpenForInput(kChannelRead, dir.Write("in.asm", input), kTestPlace);
    CreateForOutput(kChannelWrite, dir.Path("out.asm"), true, kTestPlace);
    SourceLine line;
    for (std::size_t i = 0; i < c.lines.size(); ++i) ReadSourceLine(line, kChannelRead, kChannelWrite);
    FlushSourceLine(line, kChannelWrite);
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(line.pendingComment, "");
    // With nothing left, a flush writes one empty line.
    FlushSourceLine(line, kChannelWrite);
    CloseAllChannels(kTestPlace);
    EXPECT_EQ(ReadFileBytes(dir.Path("out.asm")), c.expected + "\r\n");
  }
}

TEST(LineReader, ReadingPastTheEndEndsTheRun) {
  FixtureDir dir;
  StartRun();
  OpenForInput(kChannelRead, dir.Write("in.asm", ""), kTestPlace);
  CreateForOutput(kChannelWrite, dir.Path("out.asm"), true, kTestPlace);
  SourceLine line;
  const std::string ending = Ending([&] { ReadSourceLine(line, kChannelRead, kChannelWrite); });
  EXPECT_EQ(ending, Ended(Failure::InputPastEnd, places::kReaderRead));
}

// --- cell scan ---------------------------------------------------------------------

struct CellValues {
  float XCell1, YCell1, XGeo1, YGeo1, Xoffs, Yoffs;
};

void ExpectCell(const CellOrigin& got, const CellValues& expected) {
  EXPECT_EQ(got.XCell1, expected.XCell1);
  EXPECT_EQ(got.YCell1, expected.YCell1);
  EXPECT_EQ(got.XGeo1, expected.XGeo1);
  EXPECT_EQ(got.YGeo1, expected.YGeo1);
  EXPECT_EQ(got.Xoffs, expected.Xoffs);
  EXPECT_EQ(got.Yoffs, expected.Yoffs);
}

TEST(CellOrigin, FromColumnAndRow) {
  struct Case {
    float XCell1, YCell1;
    CellValues expected;
  };
  const std::vector<Case> cases = {
      {400, 120, {400, 120, 7.5f, 47.8125f, 0.5f, 0.1875f}},
      {100, 300, {100, 300, -133.125f, -15.46875f, 0.875f, 0.46875f}},
      // A corner on whole degrees: offset 0 in longitude, 1 in latitude.
      {384, 128, {384, 128, 0, 45, 0, 1}},
      {0, 0, {0, 0, -180, 90, 0, 1}},
      {767, 511, {767, 511, 179.53125f, -89.6484375f, 0.53125f, 0.6484375f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.XCell1) + "/" + std::to_string(c.YCell1));
    CellOrigin cell;
    cell.XCell1 = c.XCell1;
    cell.YCell1 = c.YCell1;
    ComputeCellOrigin(cell);
    ExpectCell(cell, c.expected);
  }
}

TEST(CellScan, FirstUsableStatement) {
  struct Case {
    std::string name;
    std::string source;
    CellValues expected;
  };
  const CellValues none = {0, 0, 0, 0, 0, 0};
  const CellValues cell_400_120 = {400, 120, 7.5f, 47.8125f, 0.5f, 0.1875f};
  const CellValues cell_100_300 = {100, 300, -133.125f, -15.46875f, 0.875f, 0.46875f};
  const std::vector<Case> cases = {
      {"plain", "  lwmfileheader 513\r\n  lwmcellid lwmtest , 400, 120\r\n", cell_400_120},
      {"capitals, indented", "  LwmCellId 1234567,100,300\r\n", cell_100_300},
      {"capitals", "LWMCELLID ABCDEFGH,400,120\r\n", cell_400_120},
      {"in a comment", "  dw 0 ; lwmcellid xxxxxxxx,100,300\r\n", cell_100_300},
      {"whole-line comment", "; lwmcellid xxxxxxxx,100,300\r\n", cell_100_300},
      {"only the first counts", "lwmcellid xxxxxxxx,400,120\r\nlwmcellid xxxxxxxx,100,300\r\n", cell_400_120},
      {"unusable first is skipped", "lwmcellid short\r\nlwmcellid xxxxxxxx,400,120\r\n", cell_400_120},
      // The row is read from five characters only.
      {"row cut to five", "lwmcellid xxxxxxxx,400,  1234\r\n", {400, 123, 7.5f, 46.7578125f, 0.5f, 0.2421875f}},
      // A comma within the eight characters behind the keyword is passed over.
      {"comma right behind the keyword", "lwmcellid,1234567,400,120\r\n", cell_400_120},
      {"comma at the eighth character", "lwmcellid1234567,400,120,9\r\n", {120, 9, -123.75f, 86.8359375f, 0.25f, 0.1640625f}},
      {"comma at the ninth character", "lwmcellid12345678,400,120\r\n", cell_400_120},
      // A first comma without a second ends the scan with nothing set.
      {"no second comma", "lwmcellid xxxxxxxx,400\r\nlwmcellid xxxxxxxx,100,300\r\n", none},
      {"comma only within the eight", "lwmcellid1234567,400,120\r\n", none},
      {"column not a number", "lwmcellid xxxxxxxx,abc,120\r\n", {0, 120, -180, 47.8125f, 0, 0.1875f}},
      {"no statement", "  lwmfileheader 513\r\n  lwmpoly2ex 3, 0, 0\r\n", none},
      {"empty file", "", none},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    const std::string path = dir.Write("cell.asm", c.source);
    OpenForInput(kChannelRead, path, kTestPlace);
    CellOrigin cell;
    const std::string ending = Ending([&] { ScanCellId(cell, kChannelRead); });
    EXPECT_EQ(ending, kReturned);
    ExpectCell(cell, c.expected);
    // The scan closes the source: its channel is free again.
    EXPECT_TRUE(TryOpenForInput(kChannelRead, path));
    CloseAllChannelsQuietly();
  }
}

// --- statements --------------------------------------------------------------------

TEST(Statements, ClassifyInOrder) {
  struct Case {
    std::string text;
    StatementKind expected;
  };
  const std::vector<Case> cases = {
      {"  lwmfileheader 513, 1", StatementKind::FileHeader},
      {"  LWMFileHeader 513", StatementKind::FileHeader},
      {"  lwmdataareadrawpolygons a, 1, 2, 3, 4", StatementKind::DrawPolygons},
      {"  lwmpoly2ex 3, 0, 0", StatementKind::PolygonHeader},
      {"  LWMPOLY2 3, 0, 0", StatementKind::PolygonHeader},
      {"xlwmpoly2y", StatementKind::PolygonHeader},
      // Two keywords: the one tested first decides, wherever it stands.
      {"lwmpoly2 lwmfileheader", StatementKind::FileHeader},
      {"lwmpoly2 lwmdataareadrawpolygons", StatementKind::DrawPolygons},
      {"lwmdataareadrawpolygons lwmfileheader", StatementKind::FileHeader},
      {"lwmfileheader lwmpoly2", StatementKind::FileHeader},
      // A point statement outside a polygon is nothing special.
      {"  lwmpoint 1, 2", StatementKind::Other},
      {"  LWMPoly3ex 3, 0, 0", StatementKind::Other},
      {"  lwmcellid x, 1, 2", StatementKind::Other},
      {"lwm poly2", StatementKind::Other},
      {"", StatementKind::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    EXPECT_EQ(ClassifyStatement(c.text), c.expected);
  }
}

TEST(Statements, KeywordBehindTheCommentIsNotSeen) {
  FixtureDir dir;
  StartRun();
  OpenForInput(kChannelRead, dir.Write("in.asm", "  dw 0 ; lwmpoly2ex 3, 0, 0\r\n"), kTestPlace);
  CreateForOutput(kChannelWrite, dir.Path("out.asm"), true, kTestPlace);
  SourceLine line;
  ASSERT_EQ(ReadSourceLine(line, kChannelRead, kChannelWrite), LineKind::Statement);
  EXPECT_EQ(ClassifyStatement(line.text), StatementKind::Other);
  CloseAllChannelsQuietly();
}

TEST(Statements, RewriteFileHeader) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  lwmfileheader 513, 513", "  lwmfileheader 768, 513"},
      {"  lwmfileheader 1, 2", "  lwmfileheader 1, 2"},
      {"  lwmfileheader 5130", "  lwmfileheader 7680"},
      {"  lwmfileheader 513", "  lwmfileheader 768"},
      {"513 lwmfileheader", "768 lwmfileheader"},
      {"  lwmfileheader 1513, 2", "  lwmfileheader 1768, 2"},
      {"  lwmfileheader 51 3", "  lwmfileheader 51 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    EXPECT_EQ(RewriteFileHeader(c.text), c.expected);
  }
}

TEST(Statements, ParseDrawPolygons) {
  struct Case {
    std::string text;
    bool ends_run;
    float Xarea, Yarea;  // starting at 3 and 4
  };
  const std::vector<Case> cases = {
      // Four commas: Yarea from the rest of the statement.
      {"lwmdataareadrawpolygons 0, 0, 0, 5, 7", false, 5, 7},
      {"    lwmdataareadrawpolygons  lwm_area_1, 1, 0, 12, 31", false, 12, 31},
      {"LWMDataAreaDrawPolygons 0, 0, 0, 5, 7", false, 5, 7},
      // Five commas: Yarea ends at the fifth.
      {"lwmdataareadrawpolygons 0, 0, 0, 5, 7, 9", false, 5, 7},
      // No comma, or two: both keep their values.
      {"lwmdataareadrawpolygons", false, 3, 4},
      {"lwmdataareadrawpolygons 0 0 0 5 7", false, 3, 4},
      {"lwmdataareadrawpolygons a, b, c", false, 3, 4},
      // A comma right behind the keyword, or right behind another, is not seen.
      {"lwmdataareadrawpolygons,0, 0, 0, 5, 7", false, 5, 7},
      {"lwmdataareadrawpolygons ,0, 0, 0, 5, 7", false, 5, 7},
      {"lwmdataareadrawpolygons 0, 0,, 0, 5, 7", false, 5, 7},
      // One or three commas find a third but no fourth.
      {"lwmdataareadrawpolygons 0, 5", true, 3, 4},
      {"lwmdataareadrawpolygons 0, 0, 0, 5", true, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    DrawArea area{3, 4};
    const std::string ending = Ending([&] { ParseDrawPolygons(c.text, area); });
    if (c.ends_run) {
      EXPECT_EQ(ending, Ended(Failure::InvalidCall, places::kAreaXPiece));
    } else {
      EXPECT_EQ(ending, kReturned);
      EXPECT_EQ(area.Xarea, c.Xarea);
      EXPECT_EQ(area.Yarea, c.Yarea);
    }
  }
}

TEST(Statements, ParsePolygonHeader) {
  struct Case {
    std::string text;
    std::string Poly3Header;  // empty when the run ends
    float PointCount;
    Place failure;  // where the run ends, when it does
  };
  const Place ok{0, 0};
  const std::vector<Case> cases = {
      {"    lwmpoly2ex 3, 2, 1, 0, 0", "    LWMPoly3ex 3, 2, 1", 3, ok},
      {"lwmpoly2EX 4, 1, 2, 9", "LWMPoly3EX 4, 1, 2", 4, ok},
      {"LwmPoly2Ex 4, 1, 2, 9", "LWMPoly3Ex 4, 1, 2", 4, ok},
      {"  lwmpoly2 5, 1, 2, 3", "  LWMPoly3 5, 1, 2", 5, ok},
      {"\t  lwmpoly2ex 3, 1, 2, 0", "\t  LWMPoly3ex 3, 1, 2", 3, ok},
      {"xlwmpoly2ex 3, 1, 2, 0", "xLWMPoly3ex 3, 1, 2", 3, ok},
      // The third comma and all behind it are dropped.
      {"lwmpoly2ex 3, 1, 2, 4, 5, 6", "LWMPoly3ex 3, 1, 2", 3, ok},
      // With one comma the third search starts again at 1 and finds it.
      {"lwmpoly2ex 3, 1", "LWMPoly3ex 3", 3, ok},
      // A comma right behind "lwmpoly2" is not one of the three.
      {"lwmpoly2,3, 1, 2, 4", "LWMPoly3,3, 1, 2", 3, ok},
      {"lwmpoly2ex ,1, 2, 3", "LWMPoly3ex ,1, 2", 0, ok},
      // Unlike the drawing-area statement, a comma right behind another one counts.
      {"lwmpoly2ex 3,, 1, 2", "LWMPoly3ex 3,, 1", 3, ok},
      {"lwmpoly2ex 3", "", 0, places::kPolyRest},
      {"lwmpoly2ex 3, 1, 2", "", 0, places::kPolyRest},
      {"lwmpoly2ex, 3, 1, 2", "", 0, places::kPolyCountPiece},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    PolygonHeader header{"earlier", 99};
    const std::string ending = Ending([&] { ParsePolygonHeader(c.text, header); });
    if (c.failure != ok) {
      EXPECT_EQ(ending, Ended(Failure::InvalidCall, c.failure));
    } else {
      EXPECT_EQ(ending, kReturned);
      EXPECT_EQ(header.Poly3Header, c.Poly3Header);
      EXPECT_EQ(header.PointCount, c.PointCount);
    }
  }
}

TEST(Statements, ParseIfPointStatement) {
  struct Case {
    std::string text;
    std::string ending;  // kReturned, or where the run ends
    bool point;          // whether it is a point statement
    float Xp, Yp;        // when it is one; -1, -1 (untouched) otherwise
  };
  const std::string returned(kReturned);
  const std::string cut = Ended(Failure::InvalidCall, places::kPointXPiece);
  const std::vector<Case> cases = {
      {"      lwmpoint 10, 20", returned, true, 10, 20},
      {"      lwmpoint 1, 2, 3", returned, true, 1, 2},
      {"LWMPOINT 5,6", returned, true, 5, 6},
      {"xlwmpointy 5,6", returned, true, 5, 6},
      {"lwmpoint 7,", returned, true, 7, 0},
      {"lwmpoint ,5", returned, true, 0, 5},
      // The character right behind the keyword is passed over.
      {"LWMPoint3 1, 2, 300", returned, true, 1, 2},
      {"lwmpoint12, 3", returned, true, 2, 3},
      // Without a comma behind the keyword, or with one right behind it, the X piece
      // has a negative length.
      {"lwmpoint 5", cut, true, -1, -1},
      {"lwmpoint,5", cut, true, -1, -1},
      {"lwmpoint", cut, true, -1, -1},
      // Not a point statement: nothing is read, however it looks otherwise.
      {"  lwm point 1, 2", returned, false, -1, -1},
      {"  lwmpoly2ex 3, 1, 2", returned, false, -1, -1},
      {"lwmpoin", returned, false, -1, -1},
      {"", returned, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text=[" + c.text + "]");
    PointXY point{-1, -1};
    bool is_point = !c.point;
    const testing_support::PaddedStatement statement(c.text);
    EXPECT_EQ(Ending([&] { is_point = ParseIfPointStatement(statement.view(), point); }), c.ending);
    if (c.ending == returned) {
      EXPECT_EQ(is_point, c.point);
    }
    EXPECT_EQ(point.Xp, c.Xp);
    EXPECT_EQ(point.Yp, c.Yp);
  }
}

}  // namespace
}  // namespace korvante
