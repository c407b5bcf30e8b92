// The polygon block as both passes write it: the header with the run's range, and each
// point line from kept digits or from the number.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/output.h"
#include "output/point_line.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::FixtureDir;
using testing_support::kTestPlace;
using testing_support::ReadFileBytes;

// X's digits kept as a point statement gives them: the bytes behind them in the line
// are bytes that must never be written.
DigitText Kept(const std::string& digits) {
  const PaddedLineForTest line("LWMPoint " + digits + ",1xxxxxxx");
  PointXY xy;
  DigitText texts[2];
  EXPECT_TRUE(ParseIfPointStatement(line.view(), xy, texts));
  EXPECT_EQ(texts[0].length(), digits.size() + 1) << "the digits " << digits << " are not kept";
  return texts[0];
}

// The bytes of a new file in `dir` once `lines_before` and then the block are written.
std::string WrittenBlock(const FixtureDir& dir, const PolygonHeader& header, const PointBuffer& points,
                         const HeightRange& range, SourceLine& line,
                         const std::vector<std::string>& lines_before = {}) {
  StartRun();
  const std::string path = dir.Path("block.asm");
  CreateForOutput(kChannelWrite, path, true, kTestPlace);
  for (const std::string& before : lines_before) WriteTextLine(kChannelWrite, before, kTestPlace);
  PointLines made;
  for (const PointEntry& point : points) made.Took(PointLineInto(point, made.Room()));
  WritePolygonBlock(header, made, range, line, kChannelWrite, kTestPlace);
  CloseAllChannels(kTestPlace);
  return ReadFileBytes(path);
}

TEST(PolygonBlock, PointLinesFromKeptDigitsAndFromNumbers) {
  struct Case {
    std::string name;
    PointEntry point;
    std::string line;  // the point line written, without its CR LF
  };
  const std::vector<Case> cases = {
      {"all made from the numbers", {1, 228, 0, {}, {}}, "      LWMPoint3   1,   228,   0"},
      {"both kept", {119, 176, 7, Kept("119"), Kept("176")}, "      LWMPoint3   119,   176,   7"},
      {"longest kept", {1234567, 7654321, 255, Kept("1234567"), Kept("7654321")},
       "      LWMPoint3   1234567,   7654321,   255"},
      {"kept X, Y made", {5, 1.5f, 0, Kept("5"), {}}, "      LWMPoint3   5,   1.5,   0"},
      {"X made, kept Y", {-5, 42, 0, {}, Kept("42")}, "      LWMPoint3  -5,   42,   0"},
      {"long number texts", {12345678, -0.001f, -500, {}, {}},
       "      LWMPoint3   1.234568E+07,  -.001,  -500"},
      {"long height behind kept digits", {9, 9, 1.5e-7f, Kept("9"), Kept("9")},
       "      LWMPoint3   9,   9,   1.5E-07"},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SourceLine line{"  LWMPoly2  1, 0, 2, 3", "; gone"};
    EXPECT_EQ(WrittenBlock(dir, PolygonHeader{"  LWMPoly3  1, 0, 2", 1}, {c.point, c.point},
                           HeightRange{-3, 255, 1}, line),
              "  LWMPoly3  1, 0, 2, -3, 0, 255, 0\r\n \r\n" + c.line + "\r\n" + c.line + "\r\n \r\n");
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(line.pendingComment, "");
  }
}

// Point lines are made several at a time in the room the channel gives: every line
// stays whole and in order, whatever mix of lengths fills the room and across blocks.
TEST(PolygonBlock, ManyPointLinesOfMixedLengths) {
  struct Case {
    std::string name;
    std::vector<PointEntry> shapes;  // taken in turn
    std::vector<std::string> lines;
    std::size_t count;
  };
  const PointEntry shortest{1, 2, 0, Kept("1"), Kept("2")};
  const PointEntry longest{12345678, -1.234567e-20f, -1.234567e+20f, {}, {}};
  const std::string short_line = "      LWMPoint3   1,   2,   0";
  const std::string long_line = "      LWMPoint3   1.234568E+07,  -1.234567E-20,  -1.234567E+20";
  const std::vector<Case> cases = {
      {"one point", {shortest}, {short_line}, 1},
      {"shortest lines over several blocks", {shortest}, {short_line}, 20000},
      {"longest lines over several blocks", {longest}, {long_line}, 9000},
      {"long and short in turn", {longest, shortest}, {long_line, short_line}, 12001},
      {"one long, two short", {longest, shortest, shortest}, {long_line, short_line, short_line}, 12001},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointBuffer points;
    std::string expected = "  LWMPoly3  1, 0, 2,  0, 0, 1, 0\r\n \r\n";
    for (std::size_t i = 0; i < c.count; ++i) {
      points.push_back(c.shapes[i % c.shapes.size()]);
      expected += c.lines[i % c.lines.size()] + "\r\n";
    }
    expected += " \r\n";
    SourceLine line;
    const std::string bytes = WrittenBlock(dir, PolygonHeader{"  LWMPoly3  1, 0, 2", 1}, points,
                                           HeightRange{0, 1, 1}, line);
    // Where the file first differs, not a diff of megabytes.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end()).first - bytes.begin());
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(at, 80), expected.substr(std::min(at, expected.size()), 80)) << "at byte " << at;
  }
}

// The header line is made in the room the channel gives when it fits, and from its parts
// when it does not: the same bytes either way, longest number texts included.
TEST(PolygonBlock, HeaderLinesOfEveryLength) {
  const HeightRange longest{-1.234567e+20f, -1.234567e-20f, 1};
  const std::string range_text = ", -1.234567E+20, 0,-1.234567E-20, 0";
  FixtureDir dir;
  for (const std::size_t length : std::vector<std::size_t>{19, 469, 470, 471, 490, 512, 5000}) {
    SCOPED_TRACE("header of " + std::to_string(length) + " bytes");
    const std::string head = "  LWMPoly3  1, 0, 2" + std::string(length - 19, 'x');
    SourceLine line;
    // Behind a line that nearly fills a block, so that the header crosses into the next.
    EXPECT_EQ(WrittenBlock(dir, PolygonHeader{head, 0}, {}, longest, line,
                           {std::string(kChannelBufferSize - 100, 'a')}),
              std::string(kChannelBufferSize - 100, 'a') + "\r\n" + head + range_text + "\r\n \r\n \r\n");
  }
}

}  // namespace
}  // namespace korvante
