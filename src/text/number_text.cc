// The number text of a single: 7 significant digits of its exact decimal value, halves
// rounded away from zero, in plain or exponent form. Integer arithmetic only, so that no
// library rounding (ties to even) or locale can change a digit.
#include "text/text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvante {
namespace {

constexpr std::uint64_t kPow10[] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};


// Number of decimal digits of v (v > 0).
int DigitCount(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

// A magnitude cut to at most 7 significant digits: digits x 10^exponent, no trailing
// zeros in `digits`.
struct Rounded {
  std::uint32_t digits;
  int exponent;
};

// Rounds value x 10^exponent to 7 significant digits. Only the 8th digit decides: the
// remainder is at least half exactly when it is 5 or more, so a tie rounds up.
Rounded RoundToSeven(std::uint64_t value, int exponent) {
  const int count = DigitCount(value);
  std::uint64_t seven = value;
  if (count > 7) {
    const std::uint64_t eight = value / kPow10[count - 8];
    seven = eight / 10 + (eight % 10 >= 5 ? 1 : 0);
    exponent += count - 7;
    if (seven == kPow10[7]) {  // the carry ran through all nines
      seven = kPow10[6];
      exponent += 1;
    }
  }
  while (seven % 10 == 0) {
    seven /= 10;
    ++exponent;
  }
  return {static_cast<std::uint32_t>(seven), exponent};
}

// A non-negative whole number in base 10^9, lowest limb first; big enough for
// (2^24 - 1) x 5^149 (112 digits), the widest exact value a single needs.
struct BigDecimal {
  static constexpr std::uint32_t kBase = 1000000000u;
  std::uint32_t limb[14];
  int size;

  // Multiplies by f, f below 2^32: limb x f + carry stays below 2^64.
  void Multiply(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t p = std::uint64_t{limb[i]} * f + carry;
      limb[i] = static_cast<std::uint32_t>(p % kBase);
      carry = p / kBase;
    }
    while (carry != 0) {
      limb[size++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }
};

// Rounds m x 2^e (m below 2^24, odd) to 7 digits through the exact decimal value.
Rounded RoundExact(std::uint32_t m, int e) {
  // Whole numbers up to 2^64 and fractions with few binary places fit one 64-bit word:
  // m x 2^e, or m x 5^k / 10^k with k = -e.
  if (e >= 0 && e <= 40) return RoundToSeven(std::uint64_t{m} << e, 0);
  if (e < 0 && e >= -17) {
    std::uint64_t v = m;
    for (int i = 0; i < -e; ++i) v *= 5;
    return RoundToSeven(v, e);
  }
  BigDecimal big{};
  big.limb[0] = m;
  big.size = 1;
  int decimal_exponent = 0;
  if (e > 0) {
    for (; e >= 29; e -= 29) big.Multiply(1u << 29);
    big.Multiply(1u << e);
  } else {
    decimal_exponent = e;
    int k = -e;
    for (; k >= 13; k -= 13) big.Multiply(1220703125u);  // 5^13
    std::uint32_t rest = 1;
    for (; k > 0; --k) rest *= 5;
    big.Multiply(rest);
  }
  // Only the leading 8 digits count, and the top two limbs hold at least 10.
  const int top = big.size - 1;
  const std::uint64_t lead = std::uint64_t{big.limb[top]} * BigDecimal::kBase + big.limb[top - 1];
  return RoundToSeven(lead, decimal_exponent + 9 * (top - 1));
}

// The digits of a whole number from 1 to 9,999,999 at out + 1, behind the sign's place,
// two at a time from the right; the text's length, the sign's place included.
int WholeDigitsInto(std::uint32_t whole, char* out) {
  const int n = whole < 100 ? (whole < 10 ? 1 : 2)
                : whole < 10000 ? (whole < 1000 ? 3 : 4)
                : whole < 1000000 ? (whole < 100000 ? 5 : 6) : 7;
  std::uint32_t v = whole;
  int i = n;
  for (; v >= 100; v /= 100, i -= 2) {
    const std::uint32_t pair = (v % 100) * 2;
    out[i - 1] = kDigitPairs[pair];
    out[i] = kDigitPairs[pair + 1];
  }
  if (v >= 10) {
    out[i - 1] = kDigitPairs[v * 2];
    out[i] = kDigitPairs[v * 2 + 1];
  } else {
    out[i] = static_cast<char>('0' + v);
  }
  return n + 1;
}

// The `n` digits x 10^p in plain form (p + n at most 7): zeros filled in up to the
// point, or the point among or before the digits; the bytes written.
int FixedTextInto(const char* digits, int n, int p, char* out) {
  int len = 0;
  if (p >= 0) {
    std::memcpy(out + len, digits, static_cast<std::size_t>(n));
    len += n;
    std::memset(out + len, '0', static_cast<std::size_t>(p));
    len += p;
  } else if (p + n > 0) {
    const int whole = p + n;
    std::memcpy(out + len, digits, static_cast<std::size_t>(whole));
    len += whole;
    out[len++] = '.';
    std::memcpy(out + len, digits + whole, static_cast<std::size_t>(-p));
    len += -p;
  } else {
    out[len++] = '.';
    std::memset(out + len, '0', static_cast<std::size_t>(-(p + n)));
    len += -(p + n);
    std::memcpy(out + len, digits, static_cast<std::size_t>(n));
    len += n;
  }
  return len;
}

// The `n` digits x 10^p in exponent form: the first digit, the point and the others
// where there are any, "E", the power's sign and at least two of its digits; the bytes
// written.
int ExponentTextInto(const char* digits, int n, int p, char* out) {
  int len = 0;
  out[len++] = digits[0];
  if (n > 1) {
    out[len++] = '.';
    std::memcpy(out + len, digits + 1, static_cast<std::size_t>(n - 1));
    len += n - 1;
  }
  int power = p + n - 1;
  out[len++] = 'E';
  out[len++] = power < 0 ? '-' : '+';
  if (power < 0) power = -power;
  if (power >= 100) out[len++] = static_cast<char>('0' + power / 100);
  out[len++] = static_cast<char>('0' + power / 10 % 10);
  out[len++] = static_cast<char>('0' + power % 10);
  return len;
}

}  // namespace

int OtherNumberTextInto(float x, char* out) {
  const float magnitude = std::fabs(x);
  if (magnitude < 1e7f) {
    const auto whole = static_cast<std::uint32_t>(magnitude);
    if (static_cast<float>(whole) == magnitude && whole != 0) {
      out[0] = x < 0 ? '-' : ' ';
      return WholeDigitsInto(whole, out);
    }
  }
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t field = (bits >> 23) & 0xFF;
  std::uint32_t m = bits & 0x7FFFFF;
  int len = 0;
  out[len++] = negative ? '-' : ' ';
  if (field == 0xFF) {
    // The reader never lets these in; should one arise anyway, write a word that is
    // plainly no number rather than digits of some other value.
    if (m != 0) out[0] = ' ';
    std::memcpy(out + len, m == 0 ? "INF" : "NAN", 3);
    return len + 3;
  }
  int e = -149;
  if (field != 0) {
    m |= 0x800000;
    e = static_cast<int>(field) - 150;
  }
  if (m == 0) {
    out[0] = ' ';
    out[1] = '0';
    return 2;
  }
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  const Rounded r = RoundExact(m, e);

  char digits[20];  // room for any DigitCount, so that no compiler doubts the bound
  const int n = DigitCount(r.digits);
  for (int i = n - 1, v = static_cast<int>(r.digits); i >= 0; --i, v /= 10)
    digits[i] = static_cast<char>('0' + v % 10);
  const int p = r.exponent;
  if (p >= -7 && p <= 7 && p + n <= 7) return len + FixedTextInto(digits, n, p, out + len);
  return len + ExponentTextInto(digits, n, p, out + len);
}

Text NumberText(float x) {
  char buf[16];
  const int len = NumberTextInto(x, buf);
  return Text(buf, static_cast<std::size_t>(len));
}

Text TrimmedNumberText(float x) {
  char buf[16];
  const int len = NumberTextInto(x, buf);
  const int from = buf[0] == ' ' ? 1 : 0;
  return Text(buf + from, static_cast<std::size_t>(len - from));
}

}  // namespace korvante
