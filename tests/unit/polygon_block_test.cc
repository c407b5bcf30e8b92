// The polygon block as both passes write it: the header with the run's range, and each
// point line from kept digits or from the number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::FixtureDir;
using testing_support::kTestPlace;
using testing_support::ReadFileBytes;

// Digits kept as a statement gives them: the bytes behind them in the word are what
// followed in the line, here bytes that must never be written.
DigitText Kept(const std::string& digits) {
  DigitText kept;
  for (std::size_t i = 0; i < 7; ++i)
    kept.word |= std::uint64_t{static_cast<unsigned char>(i < digits.size() ? digits[i] : 'x')} << (8 * i);
  kept.word |= std::uint64_t{digits.size() + 1} << 56;
  return kept;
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
    StartRun();
    const std::string path = dir.Path("block.asm");
    CreateForOutput(kChannelWrite, path, true, kTestPlace);
    PolygonHeader header{"  LWMPoly3  1, 0, 2", 1};
    const HeightRange range{-3, 255, 1};
    SourceLine line{"  LWMPoly2  1, 0, 2, 3", "; gone"};
    WritePolygonBlock(header, {c.point, c.point}, range, line, kChannelWrite, kTestPlace);
    CloseAllChannels(kTestPlace);
    EXPECT_EQ(ReadFileBytes(path),
              "  LWMPoly3  1, 0, 2, -3, 0, 255, 0\r\n \r\n" + c.line + "\r\n" + c.line + "\r\n \r\n");
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(line.pendingComment, "");
  }
}

}  // namespace
}  // namespace korvante
