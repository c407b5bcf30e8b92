// The short ways of the point readers, and the loops that take many point lines where
// they stand in the block: the lines read most, once in each pass for every point.
// Inline, so that each pass's loop is one piece of code with what it does to a point.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lwm/fast_paths.h"

namespace korvante {

// The one maker of a DigitText with digits, and its reader.
struct DigitTextMaker {
  static DigitText Make(std::uint64_t word) {
    DigitText kept;
    kept.word_ = word;
    return kept;
  }
  static std::uint64_t Word(DigitText kept) { return kept.word_; }
};

namespace usual {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;

// The 8 bytes at p, the first in the lowest byte of the word.
inline std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i, word >>= 8) swapped = swapped << 8 | (word & 0xFF);
    word = swapped;
  }
  return word;
}

// The 4 bytes at p, the first in the lowest byte.
inline std::uint32_t Load4(const char* p) { return static_cast<std::uint32_t>(Load8(p)); }

inline constexpr std::uint64_t WordOf(const char (&text)[9]) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(text[i]);
  return word;
}

// The most of a statement that the masks cover; a field's digits are loaded as a word
// from a byte before kUsualMax, so no read reaches past kUsualPointReach.
inline constexpr unsigned kUsualMax = 48;
static_assert(kUsualMax + 8 <= kUsualPointReach);

// Position of the first 0 bit of `bits` at or after `at`, which is below 64; the masks
// cover kUsualMax bytes, so there always is one.
inline unsigned FirstClear(std::uint64_t bits, unsigned at) {
  return at + static_cast<unsigned>(std::countr_zero(~bits >> at));
}

// The DigitText of the digits at the start of `word`, their number text `length` bytes
// long (0: none).
inline DigitText KeptDigits(std::uint64_t word, unsigned length) {
  return DigitTextMaker::Make((word & 0x00FFFFFFFFFFFFFFu) | std::uint64_t{length} << 56);
}

// The whole number of the `count` digits (1 to 7) at the start of `word` (the 8 bytes
// from the first digit on), put together without a loop over them: the digits are
// moved to the top of the word, so that zeros stand before them, then taken in pairs,
// fours and all, each step one multiplication.
inline std::uint32_t WholeOfDigits(std::uint64_t word, unsigned count) {
  std::uint64_t v = (word << (64 - 8 * count)) & 0x0F0F0F0F0F0F0F0Fu;
  v = (v * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFu;
  v = (v * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFu;
  v = (v * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
  return static_cast<std::uint32_t>(v);
}

// What number reading takes as going on with a number behind its digits: more digits,
// a point, an exponent letter, or a skipped character other than the blank.
inline bool ContinuesNumber(char c) {
  switch (c) {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case '8': case '9': case '.': case 'E': case 'e': case 'D': case 'd': case '\t':
    case '\n': case '\r':
      return true;
    default:
      return false;
  }
}

// The usual point statement of `n` bytes at p (ReadUsualPoint's rule), its bytes'
// kinds in `kinds`: the fields' DigitText, and their numbers where `kValues` asks for
// them or the digits are not the number's text (a leading zero); a number not made is
// kNoNumber. False for any other statement.
template <bool kValues>
inline bool ReadFields(const char* p, unsigned n, const ByteKinds& kinds, int count, float* values,
                       DigitText* texts) {
  // The keyword, and the character behind it, which the rule skips; a comma there
  // would end the run, and so would a ";", which ends the statement.
  const unsigned k = FirstClear(kinds.blank, 0);
  if (k + 10 > n || (Load8(p + k) | kEveryByte * 0x20) != WordOf("lwmpoint") || p[k + 8] == ',' ||
      p[k + 8] == ';')
    return false;
  // Every field but the last ends at the next comma; only blanks and digits stand
  // before it, so that no comma is passed over.
  unsigned from = k + 9;
  for (int i = 0;; ++i) {
    const unsigned first = FirstClear(kinds.blank, from);
    const unsigned behind = FirstClear(kinds.digit, first);
    if (behind > n || behind == first || behind - first > 7) return false;
    const std::uint64_t word = Load8(p + first);
    // Without a leading zero, the digits are the whole number's text.
    const bool leading_zero = p[first] == '0';
    values[i] = kValues || leading_zero ? static_cast<float>(WholeOfDigits(word, behind - first)) : kNoNumber;
    texts[i] = KeptDigits(word, leading_zero ? 0 : behind - first + 1);
    const unsigned next = FirstClear(kinds.blank, behind);
    if (i + 1 == count) return next >= n || !ContinuesNumber(p[next]);
    if (next >= n || p[next] != ',') return false;
    from = next + 1;
  }
}

// Where the fields of the first pass's own point line stand.
struct WrittenFields {
  unsigned x_end;  // the byte behind X's digits, where ",   " stands
  unsigned y_end;  // the same for Y
  unsigned h;      // the first digit of the height
};

// The point line of `n` bytes at p exactly as the first pass writes it
// ("      LWMPoint3   X,   Y,   H", whole numbers of 1 to 7 digits, X and Y without a
// leading zero), `digit` the mask of its digits: where its fields stand; false for any
// other text.
inline bool ReadWrittenFields(const char* p, unsigned n, std::uint64_t digit, WrittenFields& fields) {
  // The keyword's 17 bytes, then three number texts of whole numbers with ",  " between
  // them; X at byte 18.
  constexpr unsigned kX = 18;
  if (n < kX + 11 || n > kX + 29) return false;
  if (Load8(p) != WordOf("      LW") || Load8(p + 8) != WordOf("MPoint3 ") || p[16] != ' ' || p[17] != ' ')
    return false;
  const std::uint64_t digits = digit & ((std::uint64_t{1} << n) - 1);
  // Each field's digits end at ",   " before the next one, the last at the line's end.
  constexpr std::uint32_t kSeparator = 0x2020202Cu;  // ",   ", the comma in the lowest byte
  const unsigned c1 = FirstClear(digits, kX);
  const unsigned y = c1 + 4;
  if (c1 == kX || c1 > kX + 7 || Load4(p + c1) != kSeparator) return false;
  const unsigned c2 = FirstClear(digits, y);
  const unsigned h = c2 + 4;
  if (c2 == y || c2 > y + 7 || Load4(p + c2) != kSeparator) return false;
  const unsigned end = FirstClear(digits, h);
  // A leading zero in X or Y: the general way, which keeps no digits for it.
  if (end != n || end == h || end > h + 7 || p[kX] == '0' || p[y] == '0') return false;
  fields = {c1, c2, h};
  return true;
}

// The length of the line at p, when it ends the usual way (the first CR, which an LF
// follows, and no LF right before it) within the kUsualMax bytes whose CRs are `cr`
// and within the `size` bytes that are the block's; 0 for any other.
inline unsigned UsualLineLength(const char* p, std::size_t size, std::uint64_t cr) {
  const auto n = static_cast<unsigned>(std::countr_zero(cr));
  if (n >= kUsualMax || n + 2 > size || p[n + 1] != '\n' || (n > 0 && p[n - 1] == '\n')) return 0;
  return n;
}

}  // namespace usual

// Takes, from where `input` stands, the LWM2 point lines that ReadPolygonPoints would
// hand out where they stand and that ReadUsualPoint(2) reads, at most `max`; for each,
// `take(values, texts)` with X and Y and their DigitText, the numbers made as
// ReadFields<kValues> makes them. Stops at the first other line (a whole-line comment
// is one): the general way reads it. Gives how many were taken.
template <bool kValues, class Take>
std::size_t TakeUsualPointLines(Channel input, std::size_t max, Take&& take) {
  const LinesAhead ahead = LinesAheadOf(input);
  const char* const begin = ahead.data();
  const char* p = begin;
  std::size_t left = ahead.size();
  std::size_t lines = 0;
  while (lines < max && left != 0) {
    const ByteKinds kinds = KindsOf<usual::kUsualMax, true, true>(p);
    const unsigned n = usual::UsualLineLength(p, left, kinds.cr);
    float values[2];
    DigitText texts[2];
    if (n < 17 || !usual::ReadFields<kValues>(p, n, kinds, 2, values, texts)) break;
    take(values, texts);
    p += n + 2;
    left -= n + 2;
    ++lines;
  }
  TakeLinesAhead(input, static_cast<std::size_t>(p - begin), lines);
  return lines;
}

// The same for the first pass's own point lines (ReadWrittenFields): for each,
// `take(line, fields, height)` with the line's bytes and its height.
template <class Take>
std::size_t TakeWrittenPointLines(Channel input, std::size_t max, Take&& take) {
  const LinesAhead ahead = LinesAheadOf(input);
  const char* const begin = ahead.data();
  const char* p = begin;
  std::size_t left = ahead.size();
  std::size_t lines = 0;
  while (lines < max && left != 0) {
    const ByteKinds kinds = KindsOf<usual::kUsualMax, false, true>(p);
    const unsigned n = usual::UsualLineLength(p, left, kinds.cr);
    usual::WrittenFields fields;
    if (n == 0 || !usual::ReadWrittenFields(p, n, kinds.digit, fields)) break;
    take(p, fields, static_cast<float>(usual::WholeOfDigits(usual::Load8(p + fields.h), n - fields.h)));
    p += n + 2;
    left -= n + 2;
    ++lines;
  }
  TakeLinesAhead(input, static_cast<std::size_t>(p - begin), lines);
  return lines;
}

}  // namespace korvante
