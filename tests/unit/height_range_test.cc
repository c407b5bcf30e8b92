// The run's height range: the scan of an LWM3 file, the scale factor, scaled heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "output/output.h"
#include "text/text.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::kReturned;
using testing_support::kTestPlace;

// The factor maps the span onto 256 steps. A span below 256 is widened by raising MaxZ to MinZ +
// 256, which gives factor 1: 100 to 150 becomes 100 to 356. A wider span keeps its limits and gets
// 256 / span, so 0 to 1024 gives 0.25. Equal limits, or MinZ above MaxZ, stay as they are with
// factor 0.
TEST(HeightRange, ComputeZScale) {
  struct Case {
    std::string name;
    HeightRange before;
    HeightRange after;
  };
  const std::vector<Case> cases = {
      {"no point at all", {32000, -32000, 0}, {32000, -32000, 0}},
      {"all equal", {500, 500, 0}, {500, 500, 0}},
      {"all equal, earlier factor dropped", {500, 500, 7}, {500, 500, 0}},
      {"100 to 150 widened", {100, 150, 0}, {100, 356, 1}},
      {"range 255 widened", {0, 255, 0}, {0, 256, 1}},
      {"range 256 kept", {0, 256, 0}, {0, 256, 1}},
      {"below sea level", {-1000, -999, 0}, {-1000, -744, 1}},
      {"0 to 1024", {0, 1024, 0}, {0, 1024, 0.25f}},
      {"0 to 300", {0, 300, 0}, {0, 300, 0.85333335f}},
      {"412 to 1893", {412, 1893, 0}, {412, 1893, static_cast<float>(256.0 / 1481.0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because ComputeZScale changes the range in place and the cases are const.
    HeightRange range = c.before;
    ComputeZScale(range);
    EXPECT_EQ(range.MinZ, c.after.MinZ);
    EXPECT_EQ(range.MaxZ, c.after.MaxZ);
    // Compared exactly, with no tolerance: for 412 to 1893 the factor must equal the double
    // quotient 256 / 1481 rounded to float.
    EXPECT_EQ(range.ZScale, c.after.ZScale);
  }
}

TEST(HeightRange, ScaleHeight) {
  struct Case {
    // MaxZ is the limit before any widening. That is why 150 in the range 100 to 150 scales to 50
    // and not to 255.
    float MinZ, MaxZ;  // before ComputeZScale
    float h;
    float expected;
  };
  // With 0 to 1024 the factor is 0.25: 1019 gives 254.75 and drops to 254, 1020 gives exactly 255,
  // and 1024 gives 256, which is held to 255. A range without a span has factor 0, so every height
  // tried there scales to 0.
  const std::vector<Case> cases = {
      {32000, -32000, 0, 0},
      {32000, -32000, 1234, 0},
      {500, 500, 500, 0},
      {100, 150, 100, 0},
      {100, 150, 125, 25},
      {100, 150, 150, 50},
      {0, 1024, 0, 0},
      {0, 1024, 512, 128},
      {0, 1024, 1019, 254},
      {0, 1024, 1020, 255},
      {0, 1024, 1024, 255},
      {0, 300, 75, 64},
      {0, 300, 150, 128},
      {0, 300, 298, 254},
      {0, 300, 299, 255},
      {0, 300, 300, 255},
      {412, 1893, 412, 0},
      {412, 1893, 1000, 101},
      {412, 1893, 1152, 127},
      {412, 1893, 1893, 255},
      // A height below the run's lowest (an LWM3 point the run never measured).
      {0, 1024, -10, 0},
      {100, 150, 99.5f, 0},
      // An LWM3 point's height far beyond every integer: held to 0..255 before any conversion.
      {0, 1024, 3.4028235e38f, 255},
      {0, 1024, -3.4028235e38f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.MinZ) + ".." + std::to_string(c.MaxZ) + " h=" + std::to_string(c.h));
    HeightRange range{c.MinZ, c.MaxZ, 0};
    ComputeZScale(range);
    EXPECT_EQ(ScaleHeight(c.h, range), c.expected);
  }
}

// The scaled height is the floor of (h - MinZ) * ZScale held to 0..255, exactly as
// written that way, for heights and ranges of every kind: whole and fractional, far
// below and above the range, at the steps between two scaled heights.
TEST(HeightRange, ScaleHeightIsTheFloorHeldToTheRange) {
  // Works in double, so neither the difference nor the product is rounded to float before the
  // floor; such rounding could lift a value just under a step onto it.
  const auto by_the_rule = [](float h, const HeightRange& range) {
    double v = 0;
    if (range.ZScale > 0)
      v = std::floor((static_cast<double>(h) - static_cast<double>(range.MinZ)) * static_cast<double>(range.ZScale));
    return static_cast<float>(std::clamp(v, 0.0, 255.0));
  };
  // The fixed seed repeats the same generator sequence on each run, so a reported mismatch can be
  // reproduced.
  std::mt19937 gen(20261223u);
  std::uniform_real_distribution<float> anywhere(-40000, 40000);
  // Ten mismatches end the loop, which bounds the output when the rule is broken throughout.
  int faults = 0;
  for (int i = 0; i < 200000 && faults < 10; ++i) {
    HeightRange range;
    // The cast to int comes before the subtraction because the generator is unsigned and would
    // wrap below 0. MinZ falls in -500 to 8499.
    range.MinZ = static_cast<float>(static_cast<int>(gen() % 9000) - 500);
    // Every third round takes a whole span of 0 to 299, on both sides of the widening limit of
    // 256. The others take a fractional span between 0 and about 20000.
    range.MaxZ = range.MinZ + (i % 3 == 0 ? static_cast<float>(gen() % 300) : anywhere(gen) / 4 + 10000);
    // Equal limits force factor 0, the branch where the rule skips the product.
    if (i % 7 == 0) range.MaxZ = range.MinZ;
    ComputeZScale(range);
    // Even rounds take a height from 1000 below MinZ to 10999 above it; odd rounds take one that
    // may lie far outside the range.
    float h = i % 2 == 0 ? static_cast<float>(range.MinZ + static_cast<float>(gen() % 12000) - 1000) : anywhere(gen);
    // Just below, at and just above the height where the scaled value reaches a step.
    if (i % 5 == 0 && range.ZScale > 0)
      h = std::nextafter(static_cast<float>(range.MinZ + static_cast<float>(gen() % 256) / range.ZScale),
                         i % 10 == 0 ? 1e9f : -1e9f);
    const float expected = by_the_rule(h, range);
    if (ScaleHeight(h, range) != expected)
      ADD_FAILURE() << "h " << h << ", MinZ " << range.MinZ << ", MaxZ " << range.MaxZ << ": "
                    << ScaleHeight(h, range) << " instead of " << expected, ++faults;
  }
}

// Without a counted point the limits stay crossed, 32000 above -32000, the state ComputeZScale
// answers with factor 0. A point's height is what follows its second comma.
TEST(HeightRange, ScanOfAnLwm3File) {
  struct Case {
    std::string name;
    std::string file;
    float MinZ, MaxZ;
  };
  const std::vector<Case> cases = {
      {"empty file", "", 32000, -32000},
      {"whole-line comment never counted", ";      LWMPoint3  1,  2,  9999\r\n", 32000, -32000},
      {"comment behind a statement not cut", "  dw 0 ;      LWMPoint3  1,  2,  9999\r\n", 9999, 9999},
      {"no comma counts 0", "      LWMPoint3  5\r\n", 0, 0},
      {"one comma counts 0", "      LWMPoint3  5,  6\r\n", 0, 0},
      {"height with a comment behind", "      LWMPoint3  1,  2,  42 ; 77\r\n", 42, 42},
      {"lower case", "  lwmpoint 1, 2, 3\r\n", 3, 3},
      {"a block",
       "      LWMPoly3ex 3, 1, 2,  100, 0, 150, 0\r\n \r\n"
       "      LWMPoint3  1,  1,  100\r\n"
       "      LWMPoint3  5,  6,  150\r\n"
       "      LWMPoint3  7,  8,  125\r\n \r\n\r\n",
       100, 150},
      {"negative heights", "LWMPoint3  1,  2, -500\r\nLWMPoint3  1,  2,  20\r\n", -500, 20},
      {"header alone", "      LWMPoly3ex 3, 1, 2,  100, 0, 150, 0\r\n", 32000, -32000},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    const std::string path = dir.Write("TEMP1.TMP", c.file);
    OpenForInput(kChannelRead, path, kTestPlace);
    HeightRange range;
    const std::string ending = Ending([&] { ScanHeightRange(kChannelRead, range); });
    // Checked apart from the limits, so that a scan which ended the run is not taken for one that
    // found no points.
    EXPECT_EQ(ending, kReturned);
    EXPECT_EQ(range.MinZ, c.MinZ);
    EXPECT_EQ(range.MaxZ, c.MaxZ);
    // The scan closes its input.
    EXPECT_TRUE(TryOpenForInput(kChannelRead, path));
    // The successful reopening above leaves the channel in use, so it is closed before the next
    // case opens it.
    CloseAllChannelsQuietly();
  }
}

}  // namespace
}  // namespace korvante
