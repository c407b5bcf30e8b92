// The point line as both passes write it, made in place: inline, for it is made once
// in each pass for every point.
#pragma once

#include <cstring>

#include "output/output.h"

namespace korvante {
namespace point_line {

// Where the lines of a block are made, in the room they are made in: the room's
// start and the place of the next byte. A put of a number, or of kept digits, writes
// a whole kNumberTextMax bytes from where its text starts, whatever length the text
// has (the number text is made in a room of that size, the kept digits go in as one
// 8-byte word after a blank), so it may write up to kNumberTextMax bytes past the
// cursor; those are scratch until the next put. A maker asks the room for what its
// texts may write, not for what they come to.
class LineCursor {
 public:
  explicit LineCursor(char* room) : start_(room), at_(room) {}
  std::size_t used() const { return static_cast<std::size_t>(at_ - start_); }
  // A text as it stands, written exactly.
  template <std::size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  // The number text of x.
  KORVANTE_INLINE void PutNumber(float x) { at_ += NumberTextInto(x, at_); }
  // `lead` and then the number text of x, from the digits kept where there are some.
  // The last byte of `lead` is the blank that begins kept digits' text, so that each
  // is one store.
  // With kZeroAsOne, a 0 is written as 1 (kept digits are never those of a 0).
  template <bool kZeroAsOne = false, std::size_t N>
  KORVANTE_INLINE void PutField(const char (&lead)[N], float x, DigitText kept) {
    constexpr std::size_t kLead = N - 2;
    std::memcpy(at_, lead, N - 1);
    if (kept.length() == 0) {
      KORVANTE_ASSERT(x == x);  // a number, never kNoNumber
      if (kZeroAsOne && x == 0) x = 1;
      at_ += kLead + static_cast<std::size_t>(NumberTextInto(x, at_ + kLead));
      return;
    }
    kept.PutDigits(at_ + kLead + 1);
    at_ += kLead + kept.length();
  }

 private:
  char* const start_;
  char* at_;
};

// The point line at the cursor, ended by its CR LF; with kZeroAsOne, an X or Y of 0 is
// written as 1, as the first pass writes it.
template <bool kZeroAsOne = false>
KORVANTE_INLINE void PutPointLine(const PointEntry& point, LineCursor& line) {
  line.PutField<kZeroAsOne>("      LWMPoint3   ", point.x, point.x_text);
  line.PutField<kZeroAsOne>(",   ", point.y, point.y_text);
  line.PutField(",   ", point.height, DigitText{});
  line.Put("\r\n");
}

}  // namespace point_line

// The same for a point whose X and Y are `x_digits` and `y_digits` digits at `x` and `y`,
// with no leading zero (their number text behind its blank), and 8 bytes at each that
// may be read: made from them as they stand.
KORVANTE_INLINE std::size_t PointLineOfDigitsInto(const char* x, unsigned x_digits, const char* y, unsigned y_digits,
                                                  float height, char* out) {
  char* at = out;
  std::memcpy(at, "      LWMPoint3   ", 18);
  std::memcpy(at + 18, x, 8);
  at += 18 + x_digits;
  std::memcpy(at, ",   ", 4);
  std::memcpy(at + 4, y, 8);
  at += 4 + y_digits;
  std::memcpy(at, ",  ", 3);
  at += 3;
  at += NumberTextInto(height, at);
  std::memcpy(at, "\r\n", 2);
  return static_cast<std::size_t>(at + 2 - out);
}

// Writes the point line, ended by its CR LF, at `out`, which has room for kPointLineMax
// bytes (all of which it may write); gives its length. kZeroAsOne as PutPointLine's.
template <bool kZeroAsOne = false>
KORVANTE_INLINE std::size_t PointLineInto(const PointEntry& point, char* out) {
  point_line::LineCursor line(out);
  point_line::PutPointLine<kZeroAsOne>(point, line);
  return line.used();
}

}  // namespace korvante
