// Number text against a slow exact reference built from schoolbook arithmetic on digit
// strings, for a million random singles and the values where rounding and form change;
// and reading a number text back gives the single whenever its 7 digits name it alone;
// and every number writer on every whole number of up to 6 digits, both signs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace korvante {
namespace {

// --- the reference -------------------------------------------------------------------

// A non-negative decimal: digits (most significant first, no leading zeros) x 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// digits x f in place, long multiplication from the last digit; 10 x f fits 64 bits.
void MultiplyBy(std::string& digits, std::int64_t f) {
  std::int64_t carry = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    const std::int64_t v = (digits[i] - '0') * f + carry;
    digits[i] = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  for (; carry > 0; carry /= 10) digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
}

// m x 2^e exactly: m x 2^e for e >= 0, m x 5^-e x 10^e otherwise.
Decimal Exact(std::uint64_t m, int e) {
  Decimal d{std::to_string(m), 0};
  if (e >= 0) {
    for (; e >= 30; e -= 30) MultiplyBy(d.digits, std::int64_t{1} << 30);
    MultiplyBy(d.digits, std::int64_t{1} << e);
  } else {
    d.exponent = e;
    for (int k = -e; k > 0; k -= 13) {
      std::int64_t f = 1;
      for (int i = 0; i < k && i < 13; ++i) f *= 5;
      MultiplyBy(d.digits, f);
    }
  }
  return d;
}

// Round half up to 7 digits by adding 5 in the 8th place and cutting; no trailing zeros.
Decimal RoundSeven(Decimal d) {
  if (d.digits.size() > 7) {
    std::string sum = d.digits;
    int carry = 5;
    for (std::size_t i = 8; carry != 0 && i-- > 0;) {
      const int v = (sum[i] - '0') + carry;
      sum[i] = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry != 0) sum.insert(sum.begin(), '1');
    d.exponent += static_cast<int>(sum.size()) - 7;
    d.digits = sum.substr(0, 7);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  return d;
}

// -1, 0, 1 as a is below, equal to or above b.
int Compare(Decimal a, Decimal b) {
  const int low = std::min(a.exponent, b.exponent);
  a.digits.append(static_cast<std::size_t>(a.exponent - low), '0');
  b.digits.append(static_cast<std::size_t>(b.exponent - low), '0');
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  const int c = a.digits.compare(b.digits);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Single {
  bool negative;
  std::uint64_t m;  // x = m x 2^e exactly
  int e;
  bool normal;
};

Single Split(float x) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t field = (b >> 23) & 0xFF;
  if (field == 0) return {(b >> 31) != 0, b & 0x7FFFFF, -149, false};
  return {(b >> 31) != 0, (b & 0x7FFFFF) | 0x800000, static_cast<int>(field) - 150, true};
}

// The rounded magnitude of x (not zero).
Decimal RoundedOf(float x) {
  const Single s = Split(x);
  return RoundSeven(Exact(s.m, s.e));
}

// The text from the rounded digits: plain when at most 7 digits stand before the point
// and at most 7 behind it, else scientific.
std::string ReferenceText(float x) {
  if (x == 0) return " 0";
  const Decimal r = RoundedOf(x);
  const std::string sign = Split(x).negative ? "-" : " ";
  std::string whole, fraction;
  if (r.exponent >= 0) {
    whole = r.digits + std::string(static_cast<std::size_t>(r.exponent), '0');
  } else {
    const std::size_t behind = static_cast<std::size_t>(-r.exponent);
    std::string padded = r.digits;
    if (padded.size() < behind) padded.insert(0, behind - padded.size(), '0');
    whole = padded.substr(0, padded.size() - behind);
    fraction = padded.substr(padded.size() - behind);
  }
  if (whole.size() <= 7 && fraction.size() <= 7) {
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
  }
  char power[8];
  std::snprintf(power, sizeof power, "E%+03d",
                static_cast<int>(r.digits.size()) - 1 + r.exponent);
  return sign + r.digits.substr(0, 1) + (r.digits.size() > 1 ? "." + r.digits.substr(1) : "") +
         power;
}

// True when the value of x's 7-digit text rounds (to nearest, ties to even) back to x.
bool TextNamesOnlyIt(float x) {
  if (x == 0) return true;
  const Single s = Split(x);
  const Decimal t = RoundedOf(x);
  const Decimal upper = Exact(2 * s.m + 1, s.e - 1);
  const bool binade_floor = s.normal && s.m == 0x800000 && s.e > -149;
  const Decimal lower = binade_floor ? Exact(4 * s.m - 1, s.e - 2) : Exact(2 * s.m - 1, s.e - 1);
  const bool even = s.m % 2 == 0;
  const int above_lower = Compare(t, lower);
  const int below_upper = Compare(upper, t);
  return (above_lower > 0 || (above_lower == 0 && even)) &&
         (below_upper > 0 || (below_upper == 0 && even));
}

// --- the values ------------------------------------------------------------------------

float Bits(std::uint32_t b) { return std::bit_cast<float>(b); }

float NearestSingle(const std::string& text) {
  float x = 0;
  std::from_chars(text.data(), text.data() + text.size(), x);
  return x;
}

// Neighbours of x (same sign) up to `reach` steps on both sides, x included.
void AddAround(std::vector<float>& out, float x, int reach) {
  const auto b = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(x) & 0x7FFFFFFF);
  for (std::int64_t d = -reach; d <= reach; ++d) {
    const std::int64_t v = b + d;
    if (v < 0 || v > 0x7F7FFFFF) continue;
    out.push_back(Bits(static_cast<std::uint32_t>(v)));
    out.push_back(Bits(static_cast<std::uint32_t>(v) | 0x80000000u));
  }
}

std::vector<float> BoundaryValues() {
  std::vector<float> out;
  for (int j = -46; j <= 38; ++j) {
    AddAround(out, NearestSingle("1e" + std::to_string(j)), 3);
    // the carry through seven nines, and the first rounding step above a power of ten
    AddAround(out, NearestSingle("9.9999995e" + std::to_string(j)), 3);
    AddAround(out, NearestSingle("1.0000005e" + std::to_string(j)), 3);
  }
  // The whole numbers below 1000, which come from a table, the heights of up to 10100,
  // and their neighbours.
  for (int k = 0; k <= 10100; ++k) AddAround(out, static_cast<float>(k), 2);
  for (int k = 999000; k <= 1001000; ++k) AddAround(out, static_cast<float>(k + 0.5), 0);
  for (int k = 1000000; k < 8388608; k += 997) AddAround(out, static_cast<float>(k + 0.5), 0);
  for (int k = 8387608; k < 8388608; ++k) AddAround(out, static_cast<float>(k + 0.5), 0);
  for (int k = 9999000; k <= 10001000; ++k) AddAround(out, static_cast<float>(k), 0);
  for (int k = 16776216; k <= 16778216; ++k) AddAround(out, static_cast<float>(k), 0);
  AddAround(out, Bits(1000), 1000);           // the smallest subnormals
  AddAround(out, Bits(0x007FFFFF - 1000), 1000);  // the largest subnormals, FLT_MIN
  AddAround(out, FLT_MIN, 3);
  AddAround(out, FLT_MAX, 2000);
  return out;
}

// Any finite pattern, everyday magnitudes (about 0.001 to 3E+08), and whole numbers and
// short binary fractions up to 2^25.
std::vector<float> RandomValues(int count) {
  std::mt19937 gen(20240611u);
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::uint32_t b = static_cast<std::uint32_t>(gen());
    switch (i % 5) {
      case 0:
      case 1:
        if (((b >> 23) & 0xFF) == 0xFF) b ^= 0x40000000u;
        out.push_back(Bits(b));
        break;
      case 2:
      case 3:
        out.push_back(Bits((b & 0x807FFFFFu) | (static_cast<std::uint32_t>(117u + gen() % 38u) << 23)));
        break;
      default: {
        const double whole = static_cast<double>(b % (1u << 25));
        out.push_back(static_cast<float>(whole / static_cast<double>(1u << (gen() % 9u))));
        break;
      }
    }
  }
  return out;
}

// Checks every value and reports the first few differences in full; returns how many
// texts name their single alone.
int CheckAll(const std::vector<float>& values) {
  int text_faults = 0;
  int read_faults = 0;
  int unique = 0;
  for (float x : values) {
    const std::string text = NumberText(x);
    const std::string expected = ReferenceText(x);
    if (text != expected && ++text_faults <= 10) {
      ADD_FAILURE() << "bits " << std::bit_cast<std::uint32_t>(x) << ": [" << text
                    << "], expected [" << expected << "]";
    }
    if (TextNamesOnlyIt(x)) {
      ++unique;
      const float back = static_cast<float>(ReadNumber(text, places::kUnplaced));
      if (back != x && ++read_faults <= 10) {
        ADD_FAILURE() << "bits " << std::bit_cast<std::uint32_t>(x) << ": [" << text
                      << "] reads back as bits " << std::bit_cast<std::uint32_t>(back);
      }
    }
  }
  EXPECT_EQ(text_faults, 0);
  EXPECT_EQ(read_faults, 0);
  return unique;
}

TEST(NumberTextProperty, MatchesTheExactReferenceAtBoundaries) { CheckAll(BoundaryValues()); }

TEST(NumberTextProperty, MatchesTheExactReferenceForRandomSingles) {
  const int unique = CheckAll(RandomValues(1000000));
  // 7 digits are fewer than a single holds: about a third of these texts name their
  // single alone. A broken check would find none.
  EXPECT_GT(unique, 250000);
}

// The reference itself, on rows worked out by hand.
TEST(NumberTextProperty, ReferenceAgreesWithWorkedRows) {
  struct Case {
    float x;
    std::string expected;
  };
  const Case cases[] = {
      {0.5f, " .5"},        {-32000.0f, "-32000"},       {2469134.5f, " 2469135"},
      {0.01f, " .01"},      {12345678.0f, " 1.234568E+07"}, {0.00012345f, " 1.2345E-04"},
      {1e-7f, " .0000001"}, {Bits(1), " 1.401298E-45"},  {FLT_MAX, " 3.402823E+38"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReferenceText(c.x), c.expected) << c.x;
}


// --- the writers -------------------------------------------------------------------------

// A number writer under test: the text it gives for x, as NumberText gives it.
struct Writer {
  const char* name;
  std::string (*write)(float x);
};

const Writer kWriters[] = {
    {"NumberTextInto",
     [](float x) {
       // Any byte stored past the room it is given is a fault of its own.
       char out[kNumberTextMax + 16];
       std::memset(out, '#', sizeof out);
       const int length = NumberTextInto(x, out);
       for (std::size_t i = kNumberTextMax; i < sizeof out; ++i)
         if (out[i] != '#') return std::string("<stored past its room>");
       if (length < 2 || length > kNumberTextMax) return "<length " + std::to_string(length) + ">";
       return std::string(out, static_cast<std::size_t>(length));
     }},
    {"NumberText", [](float x) { return NumberText(x); }},
    {"TrimmedNumberText",
     [](float x) {
       const std::string text = TrimmedNumberText(x);
       return text.starts_with('-') ? text : " " + text;
     }},
};

// The number text of a whole number below 10^7, which is its digits behind its sign or
// a blank.
std::string WholeText(std::int64_t v) {
  char text[24];
  text[0] = v < 0 ? '-' : ' ';
  const char* const end = std::to_chars(text + 1, text + sizeof text, v < 0 ? -v : v).ptr;
  return std::string(text, static_cast<std::size_t>(end - text));
}

// Every writer on every value; the first few differences in full.
template <class Expected>
void CheckWriters(const std::vector<float>& values, Expected&& expected_of) {
  for (const Writer& writer : kWriters) {
    int faults = 0;
    for (const float x : values) {
      const std::string expected = expected_of(x);
      const std::string text = writer.write(x);
      if (text != expected && ++faults <= 8) {
        ADD_FAILURE() << writer.name << ", bits " << std::bit_cast<std::uint32_t>(x) << ": [" << text
                      << "], expected [" << expected << "]";
      }
    }
    EXPECT_EQ(faults, 0) << writer.name;
  }
}

TEST(NumberWriters, WholeNumbersAsTheirDigits) {
  std::vector<float> values;
  // Every whole number of up to 6 digits, both signs (-0 is " 0"), and 7-digit ones:
  // their edges, the first whole single step of 2 above 2^23 excluded, and a sample.
  for (int v = 0; v < 1000000; ++v) {
    values.push_back(static_cast<float>(v));
    values.push_back(-static_cast<float>(v));
  }
  std::mt19937 gen(20270105u);
  std::vector<int> sevens = {1000000, 1000001, 8388607, 8388608, 9999998, 9999999};
  for (int i = 0; i < 200000; ++i) sevens.push_back(1000000 + static_cast<int>(gen() % 9000000u));
  for (const int v : sevens) {
    values.push_back(static_cast<float>(v));
    values.push_back(-static_cast<float>(v));
  }
  CheckWriters(values, [](float x) { return WholeText(static_cast<std::int64_t>(x)); });
}

// Beyond the whole numbers below 10^7 the text is the rounded one: 8-digit whole numbers
// (the exponent form, from 2^24 on only the even ones are singles), and fractions and
// exponents of everyday sizes, against the exact reference.
TEST(NumberWriters, OtherNumbersAsTheExactReference) {
  std::mt19937 gen(20270106u);
  std::vector<float> values;
  for (const int v : {10000000, 10000004, 16777215, 16777216, 16777218, 99999990, 99999999}) {
    values.push_back(static_cast<float>(v));
    values.push_back(-static_cast<float>(v));
  }
  for (int i = 0; i < 10000; ++i) {
    const auto whole = static_cast<float>(10000000 + gen() % 90000000u);
    const auto small = static_cast<float>(gen() % 1000000u);
    const float sign = (i & 1) != 0 ? -1.0f : 1.0f;
    values.push_back(sign * whole);
    values.push_back(sign * (small + static_cast<float>(1 + gen() % 7) / 8.0f));  // short fractions
    values.push_back(sign * small / 1000.0f);
    values.push_back(Bits((gen() & 0x807FFFFFu) | (static_cast<std::uint32_t>(100u + gen() % 60u) << 23)));
  }
  CheckWriters(values, [](float x) { return ReferenceText(x); });
}

}  // namespace
}  // namespace korvante
