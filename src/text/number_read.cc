// Number reading: the number at the start of a text as a double, the correctly rounded
// value of its decimal digits, or a hexadecimal or octal whole number ("&H1F", "&O17",
// "&17"). Values that a single cannot hold end the run with "Überlauf".
#include "text/text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace korvante {
namespace {

// 2^128 - 2^103: from here on a double rounds to an infinite single.
constexpr double kSingleLimit = 0x1.ffffffp+127;

// Digits kept of a decimal mantissa. Any double is decided by its first 768 significant
// digits; what lies beyond only counts as "something nonzero follows".
constexpr int kKeptDigits = 800;

// Skipped wherever they stand in a decimal number, and before any number.
constexpr bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr std::array<bool, 256> kSkipped = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = IsSkipped(static_cast<char>(c));
  return table;
}();
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An unsigned whole number in digits of `bits` bits (4: hexadecimal, 3: octal) from t[i]
// on, held in 128 bits; anything wider cannot fit a single anyway.
double ReadWhole(std::string_view t, std::size_t i, int bits, Place place) {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  for (; i < t.size(); ++i) {
    const int d = HexValue(t[i]);
    if (d < 0 || d >= (1 << bits)) break;
    if ((hi >> (64 - bits)) != 0) FatalError(Failure::Overflow, place);
    hi = (hi << bits) | (lo >> (64 - bits));
    lo = (lo << bits) | static_cast<std::uint64_t>(d);
  }
  double value = static_cast<double>(lo);
  if (hi != 0) {
    // Round the top 64 bits once, with the bits below folded into the lowest bit so
    // that a value just above a halfway point does not round as a tie.
    const int shift = 64 - std::countl_zero(hi);
    std::uint64_t top = hi;
    bool below = lo != 0;
    if (shift < 64) {
      top = (hi << (64 - shift)) | (lo >> shift);
      below = (lo << (64 - shift)) != 0;
    }
    value = std::ldexp(static_cast<double>(top | (below ? 1u : 0u)), shift);
  }
  if (value >= kSingleLimit) FatalError(Failure::Overflow, place);
  return value;
}

// A decimal number from t[i] on: sign, digits with one ".", exponent; the skipped
// characters may stand anywhere in it.
double ReadDecimal(std::string_view t, std::size_t i, Place place) {
  const auto skip = [&] {
    while (i < t.size() && IsSkipped(t[i])) ++i;
  };
  bool negative = false;
  skip();
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }

  // The value is digits x 10^power; leading zeros are not kept.
  char buf[kKeptDigits + 32];
  int n = 0;
  std::int64_t power = 0;
  bool dropped_nonzero = false;
  bool any_digit = false;
  bool point = false;
  for (;; ++i) {
    skip();
    if (i >= t.size()) break;
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    any_digit = true;
    if (n == 0 && c == '0') {
      if (point) --power;
    } else if (n < kKeptDigits) {
      buf[n++] = c;
      if (point) --power;
    } else {
      if (!point) ++power;
      if (c != '0') dropped_nonzero = true;
    }
  }
  if (!any_digit) return 0.0;

  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    skip();
    bool exponent_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      exponent_negative = t[i] == '-';
      ++i;
    }
    // Far beyond any double; saturating keeps the sum below from overflowing.
    constexpr std::int64_t kExponentCap = 1000000000000000;
    std::int64_t exponent = 0;
    for (;; ++i) {
      skip();
      if (i >= t.size() || !IsDigit(t[i])) break;
      if (exponent < kExponentCap) exponent = exponent * 10 + (t[i] - '0');
    }
    // A letter without digits reads as exponent 0, which leaves the value as it is.
    power += exponent_negative ? -exponent : exponent;
  }

  const double zero = negative ? -0.0 : 0.0;
  if (n == 0) return zero;
  // digits x 10^power lies in [10^(n-1+power), 10^(n+power)).
  if (n - 1 + power >= 39) FatalError(Failure::Overflow, place);
  if (n + power <= -400) return zero;
  if (dropped_nonzero) {
    buf[n++] = '1';
    --power;
  }
  buf[n++] = 'e';
  char* const end = std::to_chars(buf + n, buf + sizeof buf, power).ptr;
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(buf, end, value);
  if (r.ec == std::errc::result_out_of_range) value = 0.0;  // below the smallest double
  if (value >= kSingleLimit) FatalError(Failure::Overflow, place);
  return negative ? -value : value;
}

// A plain whole number of up to 9 digits, with blanks at most behind it, such as the
// fields of nearly every statement: its value without building a digit text.
bool ReadPlainWhole(const char* p, const char* const end, double& value) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* const first = p;
  const char* const last = end - first > 9 ? first + 9 : end;
  std::uint32_t v = 0;
  for (; p < last; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  if (p == first) return false;
  // Blanks may stand inside a number, so whatever follows them must not continue it.
  while (p < end && kSkipped[static_cast<unsigned char>(*p)]) ++p;
  if (p < end) {
    const char c = *p;
    if (IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd') return false;
  }
  value = negative ? -static_cast<double>(v) : static_cast<double>(v);
  return true;
}

// Every other form: octal and hexadecimal numbers, fractions, exponents, long digit runs.
double ReadOtherNumber(std::string_view t, std::size_t i, Place place) {
  if (i + 1 < t.size() && t[i] == '&') {
    const char c = t[i + 1];
    if (c == 'H' || c == 'h') return ReadWhole(t, i + 2, 4, place);
    if (c == 'O' || c == 'o') return ReadWhole(t, i + 2, 3, place);
    if (c >= '0' && c <= '7') return ReadWhole(t, i + 1, 3, place);
  }
  return ReadDecimal(t, i, place);
}

}  // namespace

double ReadNumber(std::string_view t, Place place) {
  const char* p = t.data();
  const char* const end = p + t.size();
  while (p < end && kSkipped[static_cast<unsigned char>(*p)]) ++p;
  if (double value; ReadPlainWhole(p, end, value)) return value;
  return ReadOtherNumber(t, static_cast<std::size_t>(p - t.data()), place);
}

double Floor(double x) { return std::floor(x); }

}  // namespace korvante
