// The text and number rules that every part of the program shares: number text and
// number reading, positions and pieces, and the lower-case form.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "failure/failure.h"

// The scans of blocks and short lines use SSE2 vectors where the build targets them
// (every x86-64 CPU has them); a build with KORVANTE_PORTABLE takes the plain loops,
// which give the same results on any CPU.
#if !defined(KORVANTE_PORTABLE) && (defined(__SSE2__) || defined(_M_X64))
#define KORVANTE_SSE2 1
#endif

// Keeps a rarely taken path out of the short function that calls it, whose fast path
// then needs no stack frame (GCC and clang; other compilers decide for themselves).
#if defined(__GNUC__)
#define KORVANTE_NOINLINE [[gnu::noinline]]
#else
#define KORVANTE_NOINLINE
#endif

// Pins a short function into the loops that call it, once for every point, whatever
// the compiler's inliner makes of the loop around it (GCC and clang).
#if defined(__GNUC__)
#define KORVANTE_INLINE [[gnu::always_inline]] inline
#else
#define KORVANTE_INLINE inline
#endif

// Checks of what the code relies on where no type can say it: on in the sanitizer
// builds (KORVANTE_CHECKS) and in any build without NDEBUG, nothing in a release build.
#if defined(KORVANTE_CHECKS) || !defined(NDEBUG)
#define KORVANTE_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::korvante::AssertionFailed(#condition, __FILE__, __LINE__))
#else
#define KORVANTE_ASSERT(condition) static_cast<void>(0)
#endif

namespace korvante {

// A check of KORVANTE_ASSERT that does not hold: says which on standard error and aborts.
[[noreturn]] inline void AssertionFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

// Texts are byte strings: any byte, no terminator. Positions are 1-based, 0 is "none".
using Text = std::string;
using Position = std::int64_t;

// --- numbers -----------------------------------------------------------------------

// The number text: " 0", " .5", "-.5", " 1.234568E+07": 7 significant digits, exact.
Text NumberText(float x);
// Writes the number text into `out`, which has room for kNumberTextMax bytes; returns
// its length.
inline constexpr int kNumberTextMax = 16;
// NumberTextInto for every number but the whole numbers below 10000.
int OtherNumberTextInto(float x, char* out);

// The number texts of 0 to 999, the heights and nearly every coordinate: the blank and
// the digits, and the text's length in the last of the 8 bytes; one copy of 8 bytes
// writes any of them.
inline constexpr auto kSmallWholeTexts = [] {
  std::array<std::array<char, 8>, 1000> table{};
  for (int v = 0; v < 1000; ++v) {
    auto& text = table[static_cast<std::size_t>(v)];
    const int n = v < 10 ? 1 : v < 100 ? 2 : 3;
    text[0] = ' ';
    for (int i = n, rest = v; i >= 1; --i, rest /= 10)
      text[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    text[7] = static_cast<char>(n + 1);
  }
  return table;
}();

// The two digits of 0 to 99, one pair after the other.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Inline: it stands in the point loops, twice for every point.
KORVANTE_INLINE int NumberTextInto(float x, char* out) {
  // Whole numbers below 10000, nearly every coordinate and height, are made here;
  // whether x is one is seen in its bits: no fraction bit below the binary point.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  std::uint32_t whole = 0;
  if (magnitude >= 0x3F800000u && magnitude < 0x461C4000u) {  // 1 to below 10000
    const std::uint32_t point = 150 - (magnitude >> 23);        // fraction bits: 23 - exponent
    const std::uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    if ((mantissa & ((1u << point) - 1)) != 0) return OtherNumberTextInto(x, out);
    whole = mantissa >> point;
  } else if (magnitude != 0) {
    return OtherNumberTextInto(x, out);
  }
  if (whole >= 1000) {  // four digits, two at a time
    out[0] = bits >> 31 != 0 ? '-' : ' ';
    std::memcpy(out + 1, kDigitPairs + 2 * (whole / 100), 2);
    std::memcpy(out + 3, kDigitPairs + 2 * (whole % 100), 2);
    return 5;
  }
  const std::array<char, 8>& text = kSmallWholeTexts[whole];
  std::memcpy(out, text.data(), text.size());
  if (bits >> 31 != 0 && whole != 0) out[0] = '-';  // a negative zero is " 0"
  return text[7];
}
// The number text without its leading blank (a negative value keeps its "-").
Text TrimmedNumberText(float x);
// The number at the start of `t`, 0 when there is none; "Überlauf" when it does not
// fit a single.
double ReadNumber(std::string_view t, Place place);
// The greatest whole number not above x.
double Floor(double x);

// --- pieces ------------------------------------------------------------------------

// Position of the first `p` in `t` at or after `start`; "Funktionsaufruf unzulässig"
// when `start` is below 1 (and `t` not empty).
Position FindText(Position start, std::string_view t, std::string_view p, Place place);
Position FindText(std::string_view t, std::string_view p);
// The pieces end the run with "Funktionsaufruf unzulässig" for a negative length or a
// start below 1; they never clamp such an argument.
Text LeftPart(std::string_view t, Position n, Place place);
Text RightPart(std::string_view t, Position n, Place place);
Text MidPart(std::string_view t, Position s, Position n, Place place);
// The piece that MidPart gives, without copying it.
std::string_view MidView(std::string_view t, Position s, Position n, Place place);
// The number read from that piece, stored as a single.
float ReadNumberPiece(std::string_view t, Position s, Position n, Place piece, Place number);
Position TextLength(std::string_view t);
// The length of a name as the user sees it: a UTF-8 console sends a character of several
// bytes, and it counts once. A name that is no UTF-8 counts its bytes.
std::size_t CharacterCount(std::string_view text);
// A-Z and the capitals of code page 850 to their small letters; same length.
Text LowerCase(std::string_view t);
void LowerCaseInto(std::string_view t, Text& out);
// The position of an ASCII lower-case keyword in LowerCase(t), found without building
// the lower-case form: no capital of code page 850 lower-cases to an ASCII byte.
Position FindKeyword(std::string_view t, std::string_view keyword);

}  // namespace korvante
