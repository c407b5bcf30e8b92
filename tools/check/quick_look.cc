// check: the quick look. Each shape it takes is one that korvante's own readers take
// without a report and the whole check passes without a finding; anything else ends it.
#include "check/quick_look.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "lwm/fast_paths.h"
#include "lwm/lwm.h"
#include "lwm/point_lines.h"
#include "platform/platform.h"

#if defined(KORVANTE_SSE2)
#include <emmintrin.h>
#endif

namespace korvante::tiles {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;

std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

const std::uint64_t kPointKeyword = Load8("lwmpoint");
constexpr std::uint64_t kLowerCaseBits = 0x2020202020202020u;

// A byte that no plain text holds: a control character other than the tab and the form
// feed (the line ends are taken apart, so one inside a line is a stray one too).
bool IsStray(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\f'; }

// Whether `text`, which has kSlack readable bytes behind it, holds a stray byte.
bool HasStray(std::string_view text) {
#if defined(KORVANTE_SSE2)
  const char* const p = text.data();
  for (std::size_t at = 0; at < text.size(); at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i control = _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x20)), v), _mm_set1_epi8(-1));
    const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\f')));
    auto stray = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(allowed, control)));
    if (text.size() - at < 16) stray &= (std::uint32_t{1} << (text.size() - at)) - 1;
    if (stray != 0) return true;
  }
  return false;
#else
  for (const char c : text) {
    if (IsStray(c)) return true;
  }
  return false;
#endif
}

// Bits [from, to) of `digits` hold one run of 1 to 7 digits.
bool OneShortRun(std::uint64_t digits, unsigned from, unsigned to) {
  const std::uint64_t run = (digits & ((std::uint64_t{1} << to) - 1)) >> from;
  if (run == 0) return false;
  const std::uint64_t low = run >> std::countr_zero(run);
  return (low & (low + 1)) == 0 && low < 128;
}

// The fields of a plain point line at `fields`, whose `window` bytes from there `kinds`
// marks: two fields of one to seven digits with blanks around them and a comma between
// them, then the CR LF or a comment. The bytes from `fields` to the end of the line
// (its CR LF included), or 0 for other fields, or fields not whole before `end`.
std::size_t PlainFieldsLength(const char* fields, korvante::ByteKinds kinds, unsigned window, const char* end) {
  std::uint64_t others = ~(kinds.digit | kinds.blank) & ((std::uint64_t{1} << window) - 1);
  if (others == 0) return 0;
  const auto comma = static_cast<unsigned>(std::countr_zero(others));
  others &= others - 1;
  if (fields[comma] != ',' || others == 0) return 0;
  const auto stop = static_cast<unsigned>(std::countr_zero(others));
  if (!OneShortRun(kinds.digit, 0, comma) || !OneShortRun(kinds.digit, comma + 1, stop)) return 0;
  const auto room = static_cast<std::size_t>(end - fields);
  std::size_t cr = stop;
  if (fields[stop] == ';') {
    while (cr < room && fields[cr] != kCR) {
      if (IsStray(fields[cr])) return 0;
      ++cr;
    }
  } else if (fields[stop] != kCR) {
    return 0;
  }
  if (cr + 1 >= room || fields[cr + 1] != kLF) return 0;
  return cr + 2;
}

// The length, CR LF included, of the plain point line at `line`: blanks, "lwmpoint" in
// any case, one character that is no comma, no ";" and no control, then the plain
// fields. 0 for any other line, or one not whole before `end`; `fields` is set to where
// its fields start. korvante takes such a line as a point, by its usual reader or by its
// general rule, and reads it without a report: whole numbers of seven digits at most.
std::size_t PlainPointLength(const char* line, const char* end, unsigned& fields) {
  constexpr unsigned kWindow = 48;
  const korvante::ByteKinds kinds = korvante::KindsOf<kWindow, true>(line);
  const auto k = static_cast<unsigned>(std::countr_one(kinds.blank));
  if (k + 12 > kWindow || (Load8(line + k) | kLowerCaseBits) != kPointKeyword) return 0;
  const char passed = line[k + 8];
  if (passed == ',' || passed == ';' || IsStray(passed)) return 0;
  fields = k + 9;
  const korvante::ByteKinds behind{kinds.digit >> fields, kinds.blank >> fields};
  const std::size_t rest = PlainFieldsLength(line + fields, behind, kWindow - fields, end);
  return rest == 0 ? 0 : fields + rest;
}

// The bytes [from, to) of `text` are blanks, then 1 to 7 digits, then blanks; their value.
std::optional<std::uint32_t> PlainWhole(std::string_view text, std::size_t from, std::size_t to) {
  while (from < to && text[from] == ' ') ++from;
  while (to > from && text[to - 1] == ' ') --to;
  if (to == from || to - from > 7) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return value;
}

// The count of a plain polygon header: blanks, "lwmpoly2" or "lwmpoly2ex", one
// character, the count as a plain whole number from 1 up before the first comma, two
// more commas, and no "l" of either case behind the keyword. korvante's usual header
// reader takes it, and reads its count without a report.
std::optional<std::uint32_t> PlainHeaderCount(std::string_view statement) {
  const std::size_t k = korvante::UsualHeaderKeyword(statement, "lwmpoly2");
  if (k == std::string_view::npos) return std::nullopt;
  const std::size_t count_from = k + (korvante::KeywordAt(statement, k, "lwmpoly2ex") ? 10 : 8) + 1;
  const std::size_t c1 = statement.find(',', k + 9);
  if (c1 == std::string_view::npos || c1 < count_from) return std::nullopt;
  const std::size_t c2 = statement.find(',', c1 + 1);
  if (c2 == std::string_view::npos || statement.find(',', c2 + 1) == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> count = PlainWhole(statement, count_from, c1);
  if (!count || *count == 0) return std::nullopt;
  return count;
}

// A plain drawing-area statement: blanks, the keyword, a blank, then five plain whole
// numbers with a comma between each two. korvante reads it without a report.
bool PlainDrawArea(std::string_view statement) {
  constexpr std::string_view kKeyword = "lwmdataareadrawpolygons";
  const std::size_t k = statement.find_first_not_of(' ');
  if (k == std::string_view::npos || !korvante::KeywordAt(statement, k, kKeyword)) return false;
  std::size_t from = k + kKeyword.size();
  if (from >= statement.size() || statement[from] != ' ') return false;
  for (int field = 0; field < 5; ++field) {
    const std::size_t comma = field < 4 ? statement.find(',', from) : statement.size();
    if (comma == std::string_view::npos || !PlainWhole(statement, from, comma)) return false;
    from = comma + 1;
  }
  return true;
}

}  // namespace

QuickLook::QuickLook() : buffer_(new char[kCarryMax + kBlock + kSlack]()) {}

void QuickLook::Took(std::size_t count) {
  if (gave_up_ || count == 0) return;
  size_ += count;
  char* const room = buffer_.get() + kCarryMax;
  const char* const rest = TakeLines(room - carry_, room + count);
  if (rest == nullptr) {
    gave_up_ = true;
    return;
  }
  const auto left = static_cast<std::size_t>(room + count - rest);
  if (left > kCarryMax) {
    gave_up_ = true;
    return;
  }
  std::memmove(room - left, rest, left);
  carry_ = left;
}

std::optional<PlainCounts> QuickLook::End() {
  if (!gave_up_ && carry_ > 0) {
    // The last line, without a line end of its own: taken as if it had one.
    char* const room = buffer_.get() + kCarryMax;
    const std::string_view last(room - carry_, carry_);
    if (last.find(kCR) != std::string_view::npos) {
      gave_up_ = true;
    } else {
      room[0] = kCR;
      room[1] = kLF;
      const char* const rest = TakeLines(room - carry_, room + 2);
      gave_up_ = rest != room + 2;
    }
    carry_ = 0;
  }
  if (gave_up_ || size_ == 0 || in_polygon_ || counts_.polygons == 0) return std::nullopt;
  return counts_;
}

const char* QuickLook::TakePlainPoints(const char* line, const char* end) {
  const std::uint64_t left = wanted_ - taken_;
  std::uint64_t taken = 0;
  while (taken < left) {
    // Only a plain point line's shape is kept, and a line of that shape is plain.
    korvante::usual::ShapedFields fields;
    const unsigned length = korvante::usual::ReadShapedFields(line, static_cast<std::size_t>(end - line), shape_, fields);
    if (length == 0) break;
    line += length;
    ++taken;
  }
  counts_.lines += taken;
  counts_.points += taken;
  taken_ += taken;
  if (taken_ == wanted_) in_polygon_ = false;
  return line;
}

const char* QuickLook::TakeLines(const char* begin, const char* end) {
  const char* line = begin;
  while (line < end) {
    if (in_polygon_) {
      line = TakePlainPoints(line, end);
      if (!in_polygon_ || line >= end) continue;
      unsigned fields = 0;
      if (const std::size_t length = PlainPointLength(line, end, fields); length != 0) {
        // korvante's own reader keeps the shape of a line it reads the short way.
        float values[2];
        korvante::DigitText texts[2];
        korvante::ReadUsualPointLine<false>(line, static_cast<std::size_t>(end - line), shape_, values, texts);
        line += length;
        ++counts_.lines;
        ++counts_.points;
        if (++taken_ == wanted_) in_polygon_ = false;
        continue;
      }
    }
    const auto* cr = static_cast<const char*>(std::memchr(line, kCR, static_cast<std::size_t>(end - line)));
    if (cr == nullptr || cr + 1 >= end) break;
    if (cr[1] != kLF || !TakeOtherLine(std::string_view(line, static_cast<std::size_t>(cr - line)))) return nullptr;
    ++counts_.lines;
    line = cr + 2;
  }
  return line;
}

bool QuickLook::TakeOtherLine(std::string_view line) {
  if (HasStray(line)) return false;
  // A whole-line comment, between polygons or among a polygon's points.
  if (!line.empty() && line.front() == ';') return true;
  const std::string_view statement = line.substr(0, line.find(';'));
  if (in_polygon_) {
    // A line korvante drops there; a point of another shape, or a polygon header read
    // as a line of the polygon, is for the whole check to tell.
    return korvante::FindKeyword(statement, "lwmpoint") == 0 && korvante::FindKeyword(statement, "lwmpoly") == 0;
  }
  // A plain header or drawing area is of that kind for korvante too, which is told
  // without searching for every keyword.
  if (const std::optional<std::uint32_t> count = PlainHeaderCount(statement)) {
    ++counts_.polygons;
    wanted_ = *count;
    taken_ = 0;
    in_polygon_ = true;
    return true;
  }
  if (PlainDrawArea(statement)) return true;
  switch (korvante::ClassifyStatement(statement)) {
    case korvante::StatementKind::PolygonHeader:
    case korvante::StatementKind::DrawPolygons:
      return false;
    case korvante::StatementKind::FileHeader:
    case korvante::StatementKind::Other:
      // An LWM3 polygon in an LWM2 source is a warning of the whole check.
      return korvante::FindKeyword(statement, "lwmpoly3") == 0;
  }
  return false;
}

std::optional<PlainCounts> QuickLookAtFile(const std::string& name) {
  const platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return std::nullopt;
  QuickLook look;
  for (;;) {
    Failure failure = Failure::None;
    const std::span<char> room = look.Room();
    const long long got = platform::ReadSome(opened.handle, room.data(), room.size(), failure);
    if (got <= 0) {
      platform::Close(opened.handle);
      if (got < 0) return std::nullopt;
      return look.End();
    }
    look.Took(static_cast<std::size_t>(got));
    if (look.GaveUp()) {
      platform::Close(opened.handle);
      return std::nullopt;
    }
  }
}

}  // namespace korvante::tiles
