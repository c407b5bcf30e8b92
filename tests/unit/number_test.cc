// Number text and number reading: tables of texts and values.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "text/text.h"
#include "unit_support.h"

namespace korvante {
namespace {

float Bits(std::uint32_t b) { return std::bit_cast<float>(b); }

TEST(NumberText, WritesSevenDigitsExactly) {
  struct Case {
    float x;
    std::string_view expected;
  };
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {100.0f, " 100"},
      {412.0f, " 412"},
      {-32000.0f, "-32000"},
      {123.456f, " 123.456"},
      {2.0f / 3.0f, " .6666667"},
      {1234567.0f, " 1234567"},
      {1234566.5f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {0.001f, " .001"},
      {0.0001234f, " .0001234"},
      {0.00012345f, " 1.2345E-04"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      // 0.00999999977648... and exact ties: printf("%.7g") would round these to even
      {0.01f, " .01"},
      {2469134.5f, " 2469135"},
      {1048576.5f, " 1048577"},
      {1234567.5f, " 1234568"},
      {-2469134.5f, "-2469135"},
      // the carry runs through all seven nines into the next power of ten
      {Bits(0x3727c5ac), " .00001"},       // 9.99999974738e-06
      {0.000001f, " .000001"},             // 9.99999997475e-07
      {999999995904.0f, " 1E+12"},
      {Bits(0x7cf0bdc2), " 1E+37"},        // 9.99999993382e+36
      {1e38f, " 1E+38"},
      {0.99999994f, " .9999999"},
      {99999.9921875f, " 99999.99"},
      // around the switch between plain and exponent form
      {9999999.0f, " 9999999"},
      {10000001.0f, " 1E+07"},
      {16777215.0f, " 1.677722E+07"},
      {16777216.0f, " 1.677722E+07"},
      {1000000.0f, " 1000000"},
      {123456.7f, " 123456.7"},
      {0.1234567f, " .1234567"},
      {0.01234567f, " 1.234567E-02"},
      {1.234567e-7f, " 1.234567E-07"},
      {1e-8f, " 1E-08"},
      {-1e-8f, "-1E-08"},
      {0.1f, " .1"},
      {10.0f, " 10"},
      {1.5e10f, " 1.5E+10"},
      // the ends of the range
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {Bits(0x00000001), " 1.401298E-45"},
      {FLT_MIN, " 1.175494E-38"},
      {-FLT_MIN, "-1.175494E-38"},
      // never written by the program (the reader refuses them); harmless words
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.x), c.expected) << std::bit_cast<std::uint32_t>(c.x);
  }
}

TEST(NumberText, TrimmedDropsOnlyTheBlank) {
  struct Case {
    float x;
    std::string_view expected;
  };
  const Case cases[] = {
      {0.0f, "0"},          {47.0f, "47"},          {-11.0f, "-11"},
      {0.5f, ".5"},         {-0.5f, "-.5"},         {12345678.0f, "1.234568E+07"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimmedNumberText(c.x), c.expected) << c.x;
}

TEST(ReadNumber, ReadsTheNumberAtTheStart) {
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"  12.5abc", 12.5},
      {"1 2", 12},
      {"-.5", -0.5},
      {"1.5E3", 1500},
      {"1.5d3", 1500},
      {"12-3", 12},
      {"1.2.3", 1.2},
      {", 7", 0},
      {"abc", 0},
      {"&H1F", 31},
      {"", 0},
      {"- 5", -5},
      {"+7", 7},
      {"\t\r\n 5", 5},
      {"1\t2\r3\n4", 1234},
      {"12.", 12},
      {".5", 0.5},
      {".", 0},
      {"-", 0},
      {".e5", 0},
      {"E5", 0},
      {"1e", 1},
      {"1e+", 1},
      {"1E-x", 1},
      {"1D", 1},
      {"1.5 E - 3", 0.0015},
      {"2e3e4", 2000},
      {"1e5.5", 100000},
      {"0.1", 0.1},
      {"00012", 12},
      // where a plain whole number ends: blanks behind it, or what would continue it
      {"228 ", 228},
      {" 228  \t", 228},
      {"7 ,8", 7},
      {"12 .5", 12.5},
      {"12 e2", 1200},
      {"123456789", 123456789},
      {"1234567890", 1234567890},
      {"123456789 0", 1234567890},
      {"-999999999", -999999999},
      {"1.7976931348623157E-308", 1.7976931348623157E-308},
      {"4.9E-324", 4.9E-324},
      {"0e999999999999999999999", 0},
      {"5e-99999999999999999999999", 0},
      // a value between the largest single and the rounding bound is no overflow
      {"3.4028235E38", 3.4028235E38},
      {"-3.4028235E38", -3.4028235E38},
      {"1E-400", 0},
      {"1E-46", 1E-46},
      // whole numbers in hexadecimal and octal: no blanks inside, any case
      {"&HFFFF", 65535},
      {"&hff", 255},
      {"&HfF", 255},
      {"&o17", 15},
      {"&O17", 15},
      {"&17", 15},
      {"&178", 15},
      {"  &H1F", 31},
      {"&H 1F", 0},
      {"& H1F", 0},
      {"-&H1F", 0},
      {"&8", 0},
      {"&", 0},
      {"&H", 0},
      {"&Hxyz", 0},
      {"&H00000000000000000000000000000000000000001F", 31},
      {"&HFFFFFFFFFFFFFFFF", 18446744073709551615.0},
      {"&H10000000000000000", 18446744073709551616.0},
      {"&HFFFFFF" + std::string(26, '0'), static_cast<double>(FLT_MAX)},
      // 2^64 + 2^11 + 1 lies just above a halfway point between two doubles
      {"&H10000000000000801", 18446744073709555712.0},
      {"&H10000000000000800", 18446744073709551616.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNumber(c.text, places::kUnplaced), c.expected) << "[" << c.text << "]";
  }
}

TEST(ReadNumber, RoundsLongMantissasCorrectly) {
  // 1 + 2^-53 is the halfway point between 1 and the next double: exactly it rounds
  // to even, anything above it (even 900 digits later) rounds up.
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  const std::string zeros(900, '0');
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {half, 1.0},
      {half + zeros, 1.0},
      {half + zeros + "1", 1.0000000000000002},
      {"-" + half + zeros + "1", -1.0000000000000002},
      {"1" + zeros + "e-900", 1.0},
      {"0." + zeros + "25e902", 25.0},
      {zeros + "7", 7.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNumber(c.text, places::kUnplaced), c.expected) << c.text.size();
  }
}

TEST(ReadNumber, ValuesBeyondASingleEndTheRun) {
  const std::string cases[] = {
      "1E39",
      "3.4028236E38",
      "-3.4028236E38",
      "340282357000000000000000000000000000000",
      "1.7976931348623157E308",
      "1E400",
      "1e99999999999999999999",
      "&HFFFFFF8" + std::string(25, '0'),  // 2^128 - 2^103
      "&H1" + std::string(32, '0'),        // 2^128
      "&H" + std::string(40, 'F'),         // far beyond 128 bits
      "&O3" + std::string(42, '7'),        // 2^128 - 1
      "&O" + std::string(50, '7'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE("[" + text + "]");
    EXPECT_EQ(testing_support::Ending([&] { ReadNumber(text, testing_support::kTestPlace); }),
              testing_support::Ended(Failure::Overflow, testing_support::kTestPlace));
  }
}

}  // namespace
}  // namespace korvante
