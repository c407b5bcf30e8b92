// Number text and number reading against slow references written from the rules:
// the exact decimal digits of a single, cut at 7 significant digits with ties away from
// zero, and the correctly rounded value of the digits that number reading takes in.
//
// Input: the whole input is read as a number text; its first four bytes are also taken
// as a single, whose number text is checked and read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace korvante::fuzz {
namespace {

// 2^128 - 2^103: the least magnitude that rounds to an infinite single.
constexpr double kSingleLimit = 0x1.ffffffp+127;

// The exact value of a finite nonzero single's magnitude: digits x 10^power.
struct Decimal {
  std::string digits;  // most significant first, no leading zero
  int power = 0;
};

Decimal ExactDecimal(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint32_t fraction = bits & 0x7FFFFF;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t mantissa = biased == 0 ? fraction : (fraction | 0x800000);
  const int two_power = (biased == 0 ? 1 : biased) - 150;
  // Little-endian decimal digits of mantissa x 2^two_power, or of mantissa x 5^-two_power
  // with the point moved -two_power places.
  std::string rev;
  for (; mantissa > 0; mantissa /= 10) rev.push_back(static_cast<char>(mantissa % 10));
  const int factor = two_power >= 0 ? 2 : 5;
  for (int k = 0; k < std::abs(two_power); ++k) {
    int carry = 0;
    for (char& d : rev) {
      const int v = d * factor + carry;
      d = static_cast<char>(v % 10);
      carry = v / 10;
    }
    for (; carry > 0; carry /= 10) rev.push_back(static_cast<char>(carry % 10));
  }
  Decimal out;
  out.power = two_power >= 0 ? 0 : two_power;
  for (auto it = rev.rbegin(); it != rev.rend(); ++it) out.digits.push_back(static_cast<char>('0' + *it));
  return out;
}

std::string ReferenceNumberText(float x) {
  if (x == 0) return " 0";
  Decimal d = ExactDecimal(std::fabs(x));
  std::string digits = d.digits;
  int e = d.power;  // power of ten of the last digit
  if (digits.size() > 7) {
    const bool up = digits[7] >= '5';  // at least half: ties go away from zero
    e += static_cast<int>(digits.size()) - 7;
    digits.resize(7);
    if (up) {
      int i = 6;
      for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) digits[static_cast<std::size_t>(i)] = '0';
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        digits = "1000000";
        ++e;
      }
    }
  }
  while (digits.back() == '0') {
    digits.pop_back();
    ++e;
  }
  const int n = static_cast<int>(digits.size());
  std::string text = x < 0 ? "-" : " ";
  if (e >= -7 && e <= 7 && e + n <= 7) {
    if (e >= 0) {
      text += digits + std::string(static_cast<std::size_t>(e), '0');
    } else if (e + n > 0) {
      text += digits.substr(0, static_cast<std::size_t>(n + e)) + "." + digits.substr(static_cast<std::size_t>(n + e));
    } else {
      text += "." + std::string(static_cast<std::size_t>(-(e + n)), '0') + digits;
    }
  } else {
    text += digits.substr(0, 1);
    if (n > 1) text += "." + digits.substr(1);
    const int exponent = e + n - 1;
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) text += "0";
    text += std::to_string(magnitude);
  }
  return text;
}

// What number reading must give: the value, or that the run ends ("Überlauf"). `sure`
// is false where the rules leave the answer open (a sign before "&") or where a value
// stands so close to the single limit that a tolerance could not tell the two apart.
struct Expected {
  bool sure = true;
  bool overflow = false;
  double value = 0;
};

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

Expected FromValue(double v) {
  Expected e;
  e.value = v;
  e.overflow = !(std::fabs(v) < kSingleLimit);
  if (std::fabs(std::fabs(v) - kSingleLimit) <= kSingleLimit * 1e-9) e.sure = false;
  return e;
}

Expected ReferenceRead(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && IsSkipped(t[i])) ++i;
  if (i < t.size() && t[i] == '&') {
    // No blanks are skipped inside the whole-number forms.
    int base = 0;
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == 'H' || t[j] == 'h')) {
      base = 16;
      ++j;
    } else if (j < t.size() && (t[j] == 'O' || t[j] == 'o')) {
      base = 8;
      ++j;
    } else if (j < t.size() && t[j] >= '0' && t[j] <= '7') {
      base = 8;
    }
    if (base == 0) return Expected{};  // "&" alone is no number
    double v = 0;
    for (; j < t.size() && DigitValue(t[j]) < base; ++j) v = v * base + DigitValue(t[j]);
    return FromValue(v);
  }
  std::string mantissa;
  bool negative = false;
  bool point = false;
  bool any_digit = false;
  auto skip = [&] {
    while (i < t.size() && IsSkipped(t[i])) ++i;
  };
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
    skip();
    if (i < t.size() && t[i] == '&') return Expected{false, false, 0};
  }
  for (;; ++i) {
    skip();
    if (i >= t.size()) break;
    if (t[i] == '.' && !point) {
      point = true;
      mantissa.push_back('.');
      continue;
    }
    if (!IsDigit(t[i])) break;
    any_digit = true;
    mantissa.push_back(t[i]);
  }
  if (!any_digit) return Expected{};
  long long exponent = 0;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    skip();
    bool exponent_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      exponent_negative = t[i] == '-';
      ++i;
    }
    for (;; ++i) {
      skip();
      if (i >= t.size() || !IsDigit(t[i])) break;
      if (exponent < 100000000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  const std::string text = mantissa + "e" + std::to_string(exponent);
  double v = std::strtod(text.c_str(), nullptr);  // correctly rounded, the C locale
  return FromValue(negative ? -v : v);
}

void CheckReading(std::string_view t) {
  const Expected expected = ReferenceRead(t);
  double got = 0;
  const bool ended = EndsRun([&] { got = ReadNumber(t, places::kUnplaced); });
  if (!expected.sure) return;
  Check(ended == expected.overflow, ended ? "ReadNumber: overflow reported for a value a single holds"
                                          : "ReadNumber: no overflow for a value beyond a single");
  if (ended) return;
  Check(std::isfinite(got), "ReadNumber: not a finite value");
  const double tolerance = std::fabs(expected.value) * 1e-12;
  const bool both_tiny = std::fabs(got) < 1e-290 && std::fabs(expected.value) < 1e-290;
  Check(both_tiny || std::fabs(got - expected.value) <= tolerance,
        "ReadNumber: value differs from the reference: got " + std::to_string(got) + ", expected " +
            std::to_string(expected.value));
}

void CheckText(float x) {
  const std::string text = NumberText(x);
  Check(text == ReferenceNumberText(x), "NumberText: [" + text + "], expected [" + ReferenceNumberText(x) + "]");
  const std::string trimmed = TrimmedNumberText(x);
  Check(trimmed == (text[0] == ' ' ? text.substr(1) : text), "TrimmedNumberText: [" + trimmed + "]");
  // The text read back is a single whose own text is the same: the 7 digits survive.
  double back = 0;
  Check(!EndsRun([&] { back = ReadNumber(text, places::kUnplaced); }), "ReadNumber ends the run on [" + text + "]");
  Check(std::fabs(back) < kSingleLimit, "ReadNumber of [" + text + "] does not fit a single");
  const float stored = static_cast<float>(back);
  Check(NumberText(stored) == text, "NumberText(ReadNumber([" + text + "])) is [" + NumberText(stored) + "]");
}

}  // namespace
}  // namespace korvante::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvante::fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante::fuzz;
  CheckReading(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= 4) {
    float x;
    std::memcpy(&x, data, sizeof x);
    if (std::isfinite(x)) CheckText(x);
  }
  return 0;
}
