// The short ways of the point readers, and the readers of one point line where it stands
// in the block that the passes' point loops call, once for every point. Inline, so that
// each loop is one piece of code with what it does to a point.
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
  if (count <= 4) {  // nearly every coordinate and height: two steps in 32 bits
    std::uint32_t v = (static_cast<std::uint32_t>(word) << (32 - 8 * count)) & 0x0F0F0F0Fu;
    v = (v * (10 * 256 + 1)) >> 8 & 0x00FF00FFu;
    return (v * (100 * 65536 + 1)) >> 16;
  }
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
// Where the fields of a point statement that ReadFields read stand: each field's first
// digit, and the byte behind its digits.
struct FieldPlaces {
  unsigned first[3];
  unsigned behind[3];
};

template <bool kValues>
inline bool ReadFields(const char* p, unsigned n, ByteKinds kinds, int count, float* values,
                       DigitText* texts, FieldPlaces* places = nullptr) {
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
    if (places != nullptr) {
      places->first[i] = first;
      places->behind[i] = behind;
    }
    const unsigned next = FirstClear(kinds.blank, behind);
    if (i + 1 == count) return next >= n || !ContinuesNumber(p[next]);
    if (next >= n || p[next] != ',') return false;
    from = next + 1;
  }
}

// Bit i of the result tells whether byte i of the 32 at p equals byte i of `bytes`.
inline std::uint32_t SameBytes32(const char* p, const char* bytes) {
#if defined(KORVANTE_SSE2)
  const auto same = [&](int at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
  };
  return same(0) | same(16) << 16;
#else
  std::uint32_t bits = 0;
  for (unsigned i = 0; i < 32; ++i) bits |= std::uint32_t{p[i] == bytes[i]} << i;
  return bits;
#endif
}

// The number of digits at the start of `bits >> at` (a digit mask of fewer than 64 bytes).
inline unsigned DigitsAt(std::uint64_t bits, unsigned at) {
  return static_cast<unsigned>(std::countr_zero(~(bits >> at)));
}

// Where the fields of the first pass's own point line stand, from X's first digit on.
struct WrittenFields {
  unsigned x_end;  // the byte behind X's digits, where ",   " stands
  unsigned y_end;  // the same for Y
  unsigned h;      // the first digit of the height
  unsigned end;    // the byte behind the height's digits: the line's end
};

// The point line at p exactly as the first pass writes it ("      LWMPoint3   X,   Y,   H",
// whole numbers of 1 to 7 digits, X and Y without a leading zero) up to the end of its
// height's digits: where its fields stand; false for any other text. The line must end
// there, which its reader checks. Reads 18 + 32 bytes and a word behind each field.
// (the rule of the final pass's copy: these bytes up to the height are what the point
// writer makes of the same X and Y).
// Only bytes before `limit` (at least 18) are taken for digits.
inline bool ReadWrittenFields(const char* p, unsigned limit, WrittenFields& fields) {
  // The keyword's 17 bytes and a blank, then three number texts of whole numbers with
  // ",   " between them; X at byte 18.
  constexpr unsigned kX = 18;
  constexpr std::uint32_t kSeparator = 0x2020202Cu;  // ",   ", the comma in the lowest byte
  if (Load8(p) != WordOf("      LW") || Load8(p + 8) != WordOf("MPoint3 ") || p[16] != ' ' || p[17] != ' ')
    return false;
  const char* const d = p + kX;
  const unsigned room = limit - kX;
  const std::uint64_t digits = KindsOf<32, false>(d).digit & (room >= 32 ? ~std::uint64_t{0} : (std::uint64_t{1} << room) - 1);
  const unsigned dx = DigitsAt(digits, 0);
  if (dx - 1 >= 7 || Load4(d + dx) != kSeparator) return false;
  const unsigned y = dx + 4;
  const unsigned dy = DigitsAt(digits, y);
  if (dy - 1 >= 7 || Load4(d + y + dy) != kSeparator) return false;
  const unsigned h = y + dy + 4;
  const unsigned dh = DigitsAt(digits, h);
  // A leading zero in X or Y: the general way, which keeps no digits for it.
  if (dh - 1 >= 7 || d[0] == '0' || d[y] == '0') return false;
  fields = {kX + dx, kX + y + dy, kX + h, kX + h + dh};
  return true;
}

// The 2 bytes at p, the first in the lowest byte.
inline std::uint32_t Load2(const char* p) { return static_cast<std::uint32_t>(Load8(p) & 0xFFFF); }

// What the latest usual point line that ReadFields read had before X's digits, and
// between X's digits and Y's. A line with the same bytes there is the same statement
// up to its digits, as the rule reads it: only its digits and its end are left to look
// at (ReadShapedLine).
struct PointShape {
  char prefix[32] = {};             // the line's bytes before X's first digit
  std::uint32_t prefix_bits = ~std::uint32_t{0};  // a bit for each of them
  unsigned x = 0;                   // where X's first digit stands
  std::uint64_t separator = 0;      // the bytes between the two numbers, the first lowest
  std::uint64_t separator_bits = 0; // all the bits of those bytes
  unsigned separator_length = 0;
};

// The shape of the line at p that ReadFields read, its fields at `places`; none (one
// that holds no line) where the prefix is longer than 32 bytes or the separator than 8.
inline void TakeShape(const char* p, const FieldPlaces& places, PointShape& shape) {
  const unsigned x = places.first[0];
  const unsigned gap = places.first[1] - places.behind[0];
  if (x > 32 || gap > 8) {
    shape = PointShape{};
    return;
  }
  std::memcpy(shape.prefix, p, 32);
  shape.prefix_bits = x == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << x) - 1;
  shape.x = x;
  shape.separator_bits = gap == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * gap) - 1;
  shape.separator = Load8(p + places.behind[0]) & shape.separator_bits;
  shape.separator_length = gap;
}

// Where the digits of a line of a PointShape stand, from the line's start.
struct ShapedFields {
  unsigned x;   // X's first digit
  unsigned dx;  // X's digits, 1 to 7, no leading zero
  unsigned y;   // Y's first digit
  unsigned dy;  // Y's digits, the same
};

// The usual point line at p, one of the `left` bytes of the block, when it has `shape`
// and ends right behind Y's digits with CR LF: where its digits stand, and the bytes
// taken with the CR LF; 0 for any other line. Reads 64 bytes at most. A shape that holds
// no line yet (32 NULs before an X at 0) takes none: a NUL is no digit.
inline unsigned ReadShapedFields(const char* p, std::size_t left, const PointShape& shape, ShapedFields& fields) {
  if ((~SameBytes32(p, shape.prefix) & shape.prefix_bits) != 0) return 0;
  const char* const d = p + shape.x;
  const std::uint64_t digits = KindsOf<16, false>(d).digit;
  const unsigned dx = DigitsAt(digits, 0);
  if (dx - 1 >= 7 || ((Load8(d + dx) ^ shape.separator) & shape.separator_bits) != 0) return 0;
  const unsigned y = dx + shape.separator_length;
  const unsigned dy = DigitsAt(digits, y);
  const unsigned end = shape.x + y + dy;
  // A leading zero: the general way, which makes the number.
  if (dy - 1 >= 7 || end + 2 > left || Load2(p + end) != 0x0A0Du || d[0] == '0' || d[y] == '0') return 0;
  fields = {shape.x, dx, shape.x + y, dy};
  return end + 2;
}

// The same, with what ReadFields<kValues> gives for the line.
template <bool kValues>
inline unsigned ReadShapedLine(const char* p, std::size_t left, const PointShape& shape, float* values,
                               DigitText* texts) {
  ShapedFields fields;
  const unsigned taken = ReadShapedFields(p, left, shape, fields);
  if (taken == 0) return 0;
  const std::uint64_t x_word = Load8(p + fields.x);
  const std::uint64_t y_word = Load8(p + fields.y);
  values[0] = kValues ? static_cast<float>(WholeOfDigits(x_word, fields.dx)) : kNoNumber;
  values[1] = kValues ? static_cast<float>(WholeOfDigits(y_word, fields.dy)) : kNoNumber;
  texts[0] = KeptDigits(x_word, fields.dx + 1);
  texts[1] = KeptDigits(y_word, fields.dy + 1);
  return taken;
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

// The LWM2 point line at p, one of the `left` bytes that LinesAheadOf gave, when
// ReadPolygonPoints would hand it out where it stands and ReadUsualPoint(2) reads it:
// X and Y and their DigitText, the numbers made as ReadFields<kValues> makes them, and
// the bytes taken with its CR LF; 0 for any other line (a whole-line comment is one),
// which the general way reads. A line of the latest `shape` is read by it, any other
// by ReadFields, and its shape kept.
template <bool kValues>
inline unsigned ReadUsualPointLine(const char* p, std::size_t left, usual::PointShape& shape, float* values,
                                   DigitText* texts) {
  if (const unsigned taken = usual::ReadShapedLine<kValues>(p, left, shape, values, texts); taken != 0)
    return taken;
  const ByteKinds kinds = KindsOf<usual::kUsualMax, true, true>(p);
  const unsigned n = usual::UsualLineLength(p, left, kinds.cr);
  usual::FieldPlaces places;
  if (n < 17 || !usual::ReadFields<kValues>(p, n, kinds, 2, values, texts, &places)) return 0;
  usual::TakeShape(p, places, shape);
  return n + 2;
}
// The shortest line that ReadUsualPointLine takes, its CR LF included: "lwmpointx1,1".
inline constexpr std::size_t kShortestUsualPointLine = 14;

// The first pass's own point line at p, one of the `left` bytes that LinesAheadOf gave
// (ReadWrittenFields), ended by CR LF: where its fields stand, and the bytes taken with
// its CR LF; 0 for any other line.
inline unsigned ReadWrittenPointLine(const char* p, std::size_t left, usual::WrittenFields& fields) {
  if (!usual::ReadWrittenFields(p, 64, fields) || fields.end + 2 > left || usual::Load2(p + fields.end) != 0x0A0Du)
    return 0;
  return fields.end + 2;
}
// The shortest line that ReadWrittenPointLine takes, its CR LF included.
inline constexpr std::size_t kShortestWrittenPointLine = 31;

// The height of a line that ReadWrittenPointLine took.
inline float WrittenHeight(const char* p, const usual::WrittenFields& fields) {
  return static_cast<float>(usual::WholeOfDigits(usual::Load8(p + fields.h), fields.end - fields.h));
}

}  // namespace korvante
