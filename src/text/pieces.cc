// Positions and pieces of texts, and the lower-case form.
#include "text/text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace korvante {
namespace {

// The lower-case form, byte for byte: A-Z and the capitals of code page 850. A table of
// our own, so that no locale can change a byte rule.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
  std::array<unsigned char, 256> table{};
  // Starts as the identity, so a byte that neither step below touches lower-cases to itself.
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c + 32);
  // Each pair is a capital and its small letter. Both bytes are 0x80 or above, which FindKeyword
  // relies on: no byte outside ASCII may fold to an ASCII letter.
  constexpr unsigned char kPairs[][2] = {
      {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82}, {0x92, 0x91}, {0x99, 0x94},
      {0x9A, 0x81}, {0x9D, 0x9B}, {0xA5, 0xA4}, {0xB5, 0xA0}, {0xB6, 0x83}, {0xB7, 0x85},
      {0xC7, 0xC6}, {0xD2, 0x88}, {0xD3, 0x89}, {0xD4, 0x8A}, {0xD6, 0xA1}, {0xD7, 0x8C},
      {0xD8, 0x8B}, {0xDE, 0x8D}, {0xE0, 0xA2}, {0xE2, 0x93}, {0xE3, 0x95}, {0xE5, 0xE4},
      {0xE8, 0xE7}, {0xE9, 0xA3}, {0xEA, 0x96}, {0xEB, 0x97}, {0xED, 0xEC},
  };
  for (const auto& pair : kPairs) table[pair[0]] = pair[1];
  return table;
}
constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

// Only for values already checked as not negative: a negative one would wrap to a huge size.
std::size_t Size(Position n) { return static_cast<std::size_t>(n); }

// The bytes of the UTF-8 character that starts with `lead`; 0 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0x80 to 0xC1 start no character: they are continuation bytes or leads of overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

Position FindText(Position start, std::string_view t, std::string_view p, Place place) {
  // Tested before `start`, so an empty text gives 0 even for a start below 1.
  if (t.empty()) return 0;
  if (start < 1) FatalError(Failure::InvalidCall, place);
  if (start > TextLength(t)) return 0;
  if (p.empty()) return start;
  if (p.size() == 1) {
    // The scan begins at offset start - 1, and the hit's offset plus 1 is the position: "c" in
    // "abcabc" from 4 is found at offset 5, so the result is 6.
    const void* at = std::memchr(t.data() + start - 1, p[0], t.size() - Size(start - 1));
    return at == nullptr ? 0 : static_cast<const char*>(at) - t.data() + 1;
  }
  std::size_t found = t.find(p, Size(start - 1));
  return found == std::string_view::npos ? 0 : static_cast<Position>(found) + 1;
}

Position FindText(std::string_view t, std::string_view p) {
  return FindText(1, t, p, places::kUnplaced);
}

Text LeftPart(std::string_view t, Position n, Place place) {
  if (n < 0) FatalError(Failure::InvalidCall, place);
  return Text(t.substr(0, Size(n)));
}

Text RightPart(std::string_view t, Position n, Place place) {
  if (n < 0) FatalError(Failure::InvalidCall, place);
  // Must come before the subtraction below, which would wrap for n greater than the length.
  if (n >= TextLength(t)) return Text(t);
  return Text(t.substr(t.size() - Size(n)));
}

std::string_view MidView(std::string_view t, Position s, Position n, Place place) {
  if (n < 0 || s < 1) FatalError(Failure::InvalidCall, place);
  // substr throws for an offset beyond the end, so such a start gives an empty piece here.
  if (s > TextLength(t)) return {};
  return t.substr(Size(s - 1), Size(n));
}

Text MidPart(std::string_view t, Position s, Position n, Place place) {
  return Text(MidView(t, s, n, place));
}

float ReadNumberPiece(std::string_view t, Position s, Position n, Place piece, Place number) {
  // `piece` is reported for a bad start or length, `number` for an overflow. ReadNumber has
  // already refused what would round to an infinite single, so the cast stays finite.
  return static_cast<float>(ReadNumber(MidView(t, s, n, piece), number));
}

Position TextLength(std::string_view t) { return static_cast<Position>(t.size()); }

std::size_t CharacterCount(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const std::size_t size = SequenceLength(static_cast<unsigned char>(text[at]));
    // One bad or cut-off sequence makes the whole text count by bytes, not just the rest of it.
    if (size == 0 || at + size > text.size()) return text.size();
    for (std::size_t i = 1; i < size; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return text.size();
    }
    at += size;
  }
  return characters;
}

void LowerCaseInto(std::string_view t, Text& out) {
  out.resize(t.size());
  for (std::size_t i = 0; i < t.size(); ++i)
    out[i] = static_cast<char>(kLower[static_cast<unsigned char>(t[i])]);
}

Text LowerCase(std::string_view t) {
  Text out;
  LowerCaseInto(t, out);
  return out;
}

Position FindKeyword(std::string_view t, std::string_view keyword) {
  if (keyword.empty()) return t.empty() ? 0 : 1;
  // Keeps last_start from wrapping below zero.
  if (keyword.size() > t.size()) return 0;
  const auto* text = reinterpret_cast<const unsigned char*>(t.data());
  const std::size_t last_start = t.size() - keyword.size();
  const auto first = static_cast<unsigned char>(keyword[0]);
  // Eight places at a time: with bit 0x20 set, only the keyword's first letter in either
  // case gives that letter (no capital of code page 850 lower-cases to ASCII), so a
  // word without such a byte holds no start of the keyword.
  const bool word_scan = first >= 'a' && first <= 'z';
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t wanted = kOnes * first;
  std::size_t i = 0;
  while (i <= last_start) {
    // All eight bytes are then possible starts, and the 8-byte read stays inside the text.
    if (word_scan && last_start - i >= 7) {
      std::uint64_t word;
      std::memcpy(&word, text + i, sizeof word);
      const std::uint64_t x = (word | (kOnes * 0x20)) ^ wanted;
      // Marks the high bit of each byte of x that is zero. A borrow may also mark a 0x01 byte next
      // to a real hit, which costs one failed comparison below but never skips a start.
      const std::uint64_t zero = (x - kOnes) & ~x & kHigh;
      if (zero == 0) {
        i += 8;
        continue;
      }
      // Moves to the first marked byte in memory order: on a little-endian machine a hit in the
      // third byte sets bit 23, and 23 / 8 = 2.
      i += static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(zero)
                                                                                : std::countl_zero(zero)) / 8;
    }
    std::size_t j = 0;
    while (j < keyword.size() && kLower[text[i + j]] == static_cast<unsigned char>(keyword[j])) ++j;
    if (j == keyword.size()) return static_cast<Position>(i) + 1;
    ++i;
  }
  return 0;
}

}  // namespace korvante
