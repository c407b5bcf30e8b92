// Inside lwm, for the tests and fuzzers that hold them against the general rules, and
// for the tool's quick look, which takes a header where lwm does: the short ways that
// the statement readers take first, the general rules alone, and what a DigitText
// stands for; and the byte masks that both the usual point reader and the quick look
// build first.
#pragma once

#include <cstdint>
#include <string_view>

#include "lwm/lwm.h"

#if defined(KORVANTE_SSE2)
#include <emmintrin.h>
#endif

namespace korvante {

// Bit i of each mask tells whether byte i of a short text is of that kind.
struct ByteKinds {
  std::uint64_t digit = 0;
  std::uint64_t blank = 0;
  std::uint64_t cr = 0;
};

// The kinds of the kBytes bytes at p, all of which are read; the blanks and the CRs only
// where `kBlanks` and `kCRs` ask for them. Inline: it stands in the point loops of both
// passes.
template <unsigned kBytes, bool kBlanks, bool kCRs = false>
inline ByteKinds KindsOf(const char* p) {
  static_assert(kBytes % 16 == 0 && kBytes <= 64, "the masks are made 16 bytes a step into one word");
  ByteKinds kinds;
#if defined(KORVANTE_SSE2)
  for (unsigned at = 0; at < kBytes; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const auto bits = [at](__m128i hits) {
      return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))} << at;
    };
    // Only the digits come out below -118 as signed bytes once 0x50 is added.
    kinds.digit |= bits(_mm_cmpgt_epi8(_mm_set1_epi8(-118), _mm_add_epi8(v, _mm_set1_epi8(0x50))));
    if constexpr (kBlanks) kinds.blank |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    if constexpr (kCRs) kinds.cr |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  }
#else
  // Byte by byte, the same on any CPU.
  for (unsigned i = 0; i < kBytes; ++i) {
    kinds.digit |= std::uint64_t{p[i] >= '0' && p[i] <= '9'} << i;
    if constexpr (kBlanks) kinds.blank |= std::uint64_t{p[i] == ' '} << i;
    if constexpr (kCRs) kinds.cr |= std::uint64_t{p[i] == '\r'} << i;
  }
#endif
  return kinds;
}

// True when the ASCII lower-case `keyword` stands at `at` (at most the text's length) in
// the lower-case form of `text`.
bool KeywordAt(std::string_view text, std::size_t at, std::string_view keyword);
// Where the keyword of a usual polygon header stands: behind blanks only, with no "l"
// of either case behind it, so that no keyword can stand anywhere else in the
// statement. npos for any other statement; ClassifyStatement takes such a one as a
// polygon header first.
std::size_t UsualHeaderKeyword(std::string_view text, std::string_view keyword);

// The usual polygon header, as nearly every source writes it: the keyword behind
// blanks only, no "l" of either case behind it (so no other keyword can stand in the
// statement), and three commas behind the keyword, the first not before the count.
// Builds what the general rule builds, without searching for the keywords again; false
// for any other header. ParseHeaderWith takes this way first.
bool ReadUsualHeader(std::string_view text, std::string_view keyword, std::string_view ex_keyword,
                     const HeaderPlaces& where, PolygonHeader& header);
// ParseHeaderWith by the general rule alone.
void ParseHeaderByRule(std::string_view text, std::string_view keyword,
                       std::string_view ex_keyword, const HeaderPlaces& where,
                       PolygonHeader& header);
// ParseIfPointStatement by the general rule alone, on a statement part; it reads
// nothing behind `text`.
bool ParseIfPointByRule(std::string_view text, PointXY& point);
// ParseIfPoint3Statement the same way.
bool ParseIfPoint3ByRule(std::string_view text, PointXYH& point);

// The point statement as nearly every source and temporary file writes it, up to 48
// bytes: blanks, "lwmpoint" in any case and one character more, then `count` whole
// numbers of 1 to 7 digits with blanks around them, a comma between each two, and
// nothing behind the last that number reading would go on with. Gives the numbers
// exactly as the general rule reads them, and, where `texts` is given, each field's
// DigitText; or false, without a report, for any other statement. `text` may be a
// whole line: a ";" is taken only behind the last number, where number reading stops
// in any case. Up to kUsualPointReach bytes from the line's start are read.
inline constexpr std::size_t kUsualPointReach = 56;
static_assert(kUsualPointReach <= kLineSlack, "the usual point is read in words that reach past the line");
bool ReadUsualPoint(PaddedLine text, int count, float* values, DigitText* texts = nullptr);
// The point line exactly as the first pass writes it ("      LWMPoint3   X,   Y,   H",
// whole numbers of 1 to 7 digits, X and Y without a leading zero): the three numbers and
// the DigitText of X and Y, as ReadUsualPoint gives them; false for any other text.
// Up to kUsualPointReach bytes from the line's start are read.
bool ReadWrittenPoint(PaddedLine text, float* values, DigitText* texts);
// The same, without making numbers of X and Y: the height, and the DigitText of X and
// Y, never of length 0.
bool ReadWrittenPointTexts(PaddedLine text, float& height, DigitText* texts);
// The number text that a DigitText of some length stands for (" 119").
Text KeptText(DigitText kept);

}  // namespace korvante
