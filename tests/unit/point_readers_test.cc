// Every point reader against the general rule: every whole number of up to 6 digits in
// each field, plain, signed, with leading zeros, in a table of layouts with blanks, tabs
// and lone line-end bytes around and inside the numbers; and the usual point lines read
// through the polygon readers with their line end on every byte around a block's edge.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lwm/fast_paths.h"
#include "lwm/point_lines.h"
#include "output/output.h"
#include "output/point_line.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::kReturned;
using testing_support::kTestPlace;

std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// --- how much of the number range a build goes through ---------------------------------

// Every number in a plain optimised build; the sanitizer, debug and Windows builds (the
// latter run under Wine) take every 7th, a prime, so that no digit pattern is always
// left out. KORVANTE_NUMBER_STRIDE, when set, says how many instead (1: every one).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG) || defined(_WIN32)
constexpr std::uint32_t kBuildStride = 7;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::uint32_t kBuildStride = 7;
#else
constexpr std::uint32_t kBuildStride = 1;
#endif
#else
constexpr std::uint32_t kBuildStride = 1;
#endif

std::uint32_t NumberStride() {
  std::uint32_t stride = kBuildStride;
  if (const char* given = std::getenv("KORVANTE_NUMBER_STRIDE")) {
    const std::string_view text(given);
    std::from_chars(text.data(), text.data() + text.size(), stride);
    if (stride == 0) stride = 1;
  }
  const std::string which = stride == 1 ? "every number" : "every " + std::to_string(stride) + "th number";
  std::printf("[   NOTE   ] %s: %s of up to 6 digits in each field\n",
              ::testing::UnitTest::GetInstance()->current_test_info()->name(), which.c_str());
  return stride;
}

// --- the statements ---------------------------------------------------------------------

// How far a layout stands from the lines that real sources and temporary files hold.
enum class Shape {
  kWritten,  // exactly the first pass's point line
  kUsual,    // the usual point statement: blanks, the keyword, whole numbers of 1 to 7 digits
  kOther,    // anything else; only the general rule must take it
};

// A point statement's layout: '@' stands for each field.
struct Layout {
  const char* name;
  const char* format;
  Shape shape;
  bool split = false;  // a blank inside every number of more than one digit
};

const Layout kLwm2Layouts[] = {
    {"the source's shape", "        LWMPoint  @, @", Shape::kUsual},
    {"the first pass's shape", "      LWMPoint3   @,   @", Shape::kUsual},
    {"blanks around the numbers", "lwmpoint @   ,    @    ", Shape::kUsual},
    {"no blank behind the comma", "     LwMpOiNt @,@", Shape::kUsual},
    {"a third field behind", "        LWMPoint  @, @, 1.5", Shape::kUsual},
    {"a comment behind", "        LWMPoint  @, @;x", Shape::kUsual},
    {"blanks inside the numbers", "        LWMPoint  @, @", Shape::kOther, true},
    {"tabs around the numbers", "        LWMPoint\t\t@\t, @\t", Shape::kOther},
    {"a tab as the keyword's byte", "    LWMPoint\t@, @", Shape::kUsual},
    {"a lone CR and LF", "        LWMPoint  @,\r@\n", Shape::kOther},
    {"an LF before a CR", "        LWMPoint  @\n\r, @", Shape::kOther},
    {"longer than the usual statement", "                              LWMPoint  @,      @", Shape::kOther},
    {"a fraction and an exponent", "        LWMPoint  @.5, @E2", Shape::kOther},
};

const Layout kLwm3Layouts[] = {
    {"the first pass's shape", "      LWMPoint3   @,   @,   @", Shape::kWritten},
    {"the source's shape", "        LWMPoint3 @, @, @", Shape::kUsual},
    {"a blank behind the height", "      LWMPoint3   @,   @,   @ ", Shape::kUsual},
    {"two blanks behind a comma", "      LWMPoint3   @,  @,   @", Shape::kUsual},
    {"blanks before the commas", "  lwmpoint3 @ , @ ,@", Shape::kUsual},
    {"a comment behind", "  LWMPoint3 @, @, @;x", Shape::kUsual},
    {"a fourth field behind", "  LWMPoint3 @, @, @, 9", Shape::kUsual},
    {"blanks inside the numbers", "      LWMPoint3   @,   @,   @", Shape::kOther, true},
    {"tabs around the numbers", "      LWMPoint3\t@,\t@\t,   @", Shape::kOther},
    {"a lone CR", "      LWMPoint3   @\r,   @,   @\r", Shape::kOther},
    {"an LF before a CR", "      LWMPoint3   @,   @\n\r,   @", Shape::kOther},
    {"fractions and exponents", "      LWMPoint3   @.25,   @D1,   @e-1", Shape::kOther},
};

// One field's number as it is written into the statement.
struct Field {
  std::uint32_t whole = 0;
  const char* sign = "";
  int zeros = 0;  // leading zeros before the digits

  std::string Text(bool split) const {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    std::string text = sign + std::string(static_cast<std::size_t>(zeros), '0') + std::string(digits, end);
    if (split && text.size() > 1) text.insert(text.size() - 1, " ");
    return text;
  }
  std::size_t DigitCount() const { return Text(false).size() - std::string_view(sign).size(); }
  bool LeadingZero() const { return zeros > 0 || whole == 0; }
};

// A statement under test, as each kind of reader takes it.
struct Subject {
  std::string text;           // without its line end
  PaddedLineForTest padded;   // as the line reader hands it out
  PaddedLineForTest with_end;  // the same with its CR LF, as it stands in a block
  explicit Subject(std::string t) : text(std::move(t)), padded(text), with_end(text + "\r\n") {}
};

// What a reader gives for a statement.
struct Reading {
  bool taken = false;
  float values[3] = {-1, -1, -1};
  DigitText kept[3];
  unsigned valued = 0b111;  // bit i: values[i] is given
};

// A reader under test: the call, how far it must reach (a statement of that shape with
// plain numbers, or kOther: whatever the rule takes), and for which shapes a field
// without a leading zero must keep its digits. A new reader is one more row below.
struct Reader {
  const char* name;
  Reading (*read)(const Subject& subject);
  Shape takes;
  Shape keeps;
  int kept_fields;
};

const Reader kLwm2Readers[] = {
    {"ReadUsualPoint(2)",
     [](const Subject& s) {
       Reading r;
       r.taken = ReadUsualPoint(s.padded.view(), 2, r.values, r.kept);
       return r;
     },
     Shape::kUsual, Shape::kUsual, 2},
    {"ParseIfPointStatement",
     [](const Subject& s) {
       Reading r;
       PointXY xy{-1, -1};
       DigitText kept[2];
       r.taken = ParseIfPointStatement(s.padded.view(), xy, kept);
       r.values[0] = xy.Xp;
       r.values[1] = xy.Yp;
       r.kept[0] = kept[0];
       r.kept[1] = kept[1];
       return r;
     },
     Shape::kOther, Shape::kUsual, 2},
    // The point loops' line reader, on the line with its CR LF as it stands in a block:
    // once with no shape yet, and once more by the shape the first reading kept.
    {"ReadUsualPointLine",
     [](const Subject& s) {
       Reading r;
       usual::PointShape shape;
       const std::size_t size = s.text.size() + 2;
       r.taken = ReadUsualPointLine<true>(s.with_end.view().data(), size, shape, r.values, r.kept) == size;
       return r;
     },
     Shape::kUsual, Shape::kUsual, 2},
    {"ReadUsualPointLine by its shape",
     [](const Subject& s) {
       Reading r;
       usual::PointShape shape;
       const std::size_t size = s.text.size() + 2;
       ReadUsualPointLine<true>(s.with_end.view().data(), size, shape, r.values, r.kept);
       r.taken = ReadUsualPointLine<true>(s.with_end.view().data(), size, shape, r.values, r.kept) == size;
       return r;
     },
     Shape::kUsual, Shape::kUsual, 2},
};

const Reader kLwm3Readers[] = {
    {"ReadUsualPoint(3)",
     [](const Subject& s) {
       Reading r;
       r.taken = ReadUsualPoint(s.padded.view(), 3, r.values, r.kept);
       return r;
     },
     Shape::kUsual, Shape::kUsual, 3},
    {"ReadWrittenPoint",
     [](const Subject& s) {
       Reading r;
       r.taken = ReadWrittenPoint(s.padded.view(), r.values, r.kept);
       return r;
     },
     Shape::kWritten, Shape::kWritten, 2},
    {"ReadWrittenPointTexts",
     [](const Subject& s) {
       Reading r;
       r.valued = 0b100;
       r.taken = ReadWrittenPointTexts(s.padded.view(), r.values[2], r.kept);
       return r;
     },
     Shape::kWritten, Shape::kWritten, 2},
    {"ReadWrittenPointLine",
     [](const Subject& s) {
       Reading r;
       r.valued = 0b100;
       const char* const p = s.with_end.view().data();
       usual::WrittenFields fields;
       r.taken = ReadWrittenPointLine(p, s.text.size() + 2, fields) == s.text.size() + 2;
       if (r.taken) {
         r.values[2] = WrittenHeight(p, fields);
         r.kept[0] = usual::KeptDigits(usual::Load8(p + 18), fields.x_end - 18 + 1);
         r.kept[1] = usual::KeptDigits(usual::Load8(p + fields.x_end + 4), fields.y_end - fields.x_end - 4 + 1);
       }
       return r;
     },
     Shape::kWritten, Shape::kWritten, 2},
    {"ParseIfPoint3Statement",
     [](const Subject& s) {
       Reading r;
       PointXYH xyh{-1, -1, -1};
       DigitText kept[2];
       r.taken = ParseIfPoint3Statement(s.padded.view(), xyh, kept);
       r.values[0] = xyh.Xp;
       r.values[1] = xyh.Yp;
       r.values[2] = xyh.height;
       r.kept[0] = kept[0];
       r.kept[1] = kept[1];
       return r;
     },
     Shape::kOther, Shape::kUsual, 2},
};

// The general rule on the statement part, which is what stands before any ";".
Reading ByRule(const Subject& s, int count) {
  Reading r;
  const std::string_view part = std::string_view(s.text).substr(0, s.text.find(';'));
  if (count == 2) {
    PointXY xy{-1, -1};
    r.taken = ParseIfPointByRule(part, xy);
    r.values[0] = xy.Xp;
    r.values[1] = xy.Yp;
  } else {
    PointXYH xyh{-1, -1, -1};
    r.taken = ParseIfPoint3ByRule(part, xyh);
    r.values[0] = xyh.Xp;
    r.values[1] = xyh.Yp;
    r.values[2] = xyh.height;
  }
  return r;
}

std::string Shown(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '\r' ? "<CR>" : c == '\n' ? "<LF>" : c == '\t' ? "<TAB>" : std::string(1, c);
  return out;
}

// Per reader: the faults seen (the first few reported in full) and the statements it had
// to take.
struct Tally {
  int faults = 0;
  int must_take = 0;
};

void Fault(Tally& tally, const Reader& reader, const Layout& layout, const Subject& s, const std::string& what) {
  if (++tally.faults <= 8)
    ADD_FAILURE() << reader.name << ", " << layout.name << ", [" << Shown(s.text) << "]: " << what;
}

// Holds one statement's readings against the rule's.
void CheckStatement(const Reader& reader, Tally& tally, const Layout& layout, const Subject& s, const Field* fields,
                    int count, const Reading& rule) {
  bool plain = layout.shape != Shape::kOther;
  for (int i = 0; i < count; ++i) plain = plain && *fields[i].sign == '\0' && fields[i].DigitCount() <= 7;
  // The shortest way takes only X and Y without a leading zero, so that it keeps their digits.
  const bool written = plain && layout.shape == Shape::kWritten && !fields[0].LeadingZero() && !fields[1].LeadingZero();
  const auto in_reach = [&](Shape shape) {
    switch (shape) {
      case Shape::kWritten: return written;
      case Shape::kUsual: return plain;
      case Shape::kOther: return rule.taken;
    }
    return false;
  };
  const Reading got = reader.read(s);
  const bool must_take = in_reach(reader.takes);
  tally.must_take += must_take ? 1 : 0;
  if (got.taken != must_take && (must_take || reader.takes == Shape::kOther)) {
    Fault(tally, reader, layout, s, got.taken ? "taken, but the rule takes no point" : "not taken");
    return;
  }
  if (!got.taken) return;
  if (!rule.taken) return Fault(tally, reader, layout, s, "taken, but the rule takes no point");
  for (int i = 0; i < count; ++i) {
    if ((got.valued >> i & 1) != 0 && Bits(got.values[i]) != Bits(rule.values[i]))
      Fault(tally, reader, layout, s,
            "field " + std::to_string(i) + " is " + NumberText(got.values[i]) + ", the rule reads " +
                NumberText(rule.values[i]));
  }
  for (int i = 0; i < reader.kept_fields; ++i) {
    const DigitText& kept = got.kept[i];
    if (kept.length() != 0 && KeptText(kept) != NumberText(rule.values[i]))
      Fault(tally, reader, layout, s,
            "field " + std::to_string(i) + " keeps [" + KeptText(kept) + "], the number text is [" +
                NumberText(rule.values[i]) + "]");
    if (kept.length() == 0 && in_reach(reader.keeps) && !fields[i].LeadingZero())
      Fault(tally, reader, layout, s, "field " + std::to_string(i) + " keeps no digits");
  }
}

std::string StatementOf(const Layout& layout, const Field* fields) {
  std::string text;
  int field = 0;
  for (const char* c = layout.format; *c != '\0'; ++c) {
    if (*c == '@') text += fields[field++].Text(layout.split);
    else text += *c;
  }
  return text;
}

constexpr std::uint32_t kNumbers = 1000000;

// The field numbers of one statement: each field takes every number once as `v` goes
// through them, in a different order (multipliers prime to 10^6), so that no two fields
// always hold the same.
std::uint32_t FieldWhole(std::uint32_t v, int field) {
  constexpr std::uint64_t kMultiplier[] = {1, 7919, 104729};
  constexpr std::uint64_t kOffset[] = {0, 500009, 250013};
  return static_cast<std::uint32_t>((v * kMultiplier[field] + kOffset[field]) % kNumbers);
}

// The statements of `v`, each given to `check` with its layout and fields:
//   plain in the shape that real files hold, leading zeros on some fields;
//   plain in one of the other layouts, some fields of 7 or 8 digits;
//   signed ("-" or "+") in most fields, in another layout.
template <std::size_t kLayouts, class Check>
void StatementsOf(std::uint32_t v, int count, const Layout (&layouts)[kLayouts], Check&& check) {
  Field fields[3];
  for (int variant = 0; variant < 3; ++variant) {
    for (int i = 0; i < count; ++i) {
      Field& f = fields[i];
      f = Field{FieldWhole(v, i), "", 0};
      const std::uint32_t pick = (f.whole / 7 + static_cast<std::uint32_t>(i)) % 10;
      switch (variant) {
        case 0:
          f.zeros = pick == 3 ? 1 : pick == 7 ? 2 : 0;
          break;
        case 1:
          // 7 digits, the most the usual statement takes, and 8.
          if (pick == 1) f.whole += 1000000 * (1 + v % 9);
          if (pick == 2) f.whole += 10000000 * (1 + v % 9);
          if (pick == 4) f.zeros = 1;
          break;
        default:
          f.sign = pick < 4 ? "-" : pick < 8 ? "+" : "";
          break;
      }
    }
    const std::size_t at = variant == 0 ? 0 : (v + static_cast<std::uint32_t>(variant) * 5) % kLayouts;
    check(layouts[at], fields);
  }
}

template <std::size_t kReaders, std::size_t kLayouts>
void CheckReaders(int count, const Reader (&readers)[kReaders], const Layout (&layouts)[kLayouts]) {
  Tally tallies[kReaders];
  const std::uint32_t stride = NumberStride();
  for (std::uint32_t v = 0; v < kNumbers; v += stride) {
    StatementsOf(v, count, layouts, [&](const Layout& layout, const Field* fields) {
      const Subject subject(StatementOf(layout, fields));
      const Reading rule = ByRule(subject, count);
      for (std::size_t r = 0; r < kReaders; ++r)
        CheckStatement(readers[r], tallies[r], layout, subject, fields, count, rule);
    });
  }
  for (std::size_t r = 0; r < kReaders; ++r) {
    SCOPED_TRACE(readers[r].name);
    EXPECT_EQ(tallies[r].faults, 0);
    // Each reader must have had its own shapes to take, or it was not held to them.
    EXPECT_GT(tallies[r].must_take, 10000 / static_cast<int>(stride));
  }
}

TEST(PointReaders, Lwm2PointsReadAsTheRuleReadsThem) { CheckReaders(2, kLwm2Readers, kLwm2Layouts); }

TEST(PointReaders, Lwm3PointsReadAsTheRuleReadsThem) { CheckReaders(3, kLwm3Readers, kLwm3Layouts); }


// --- point lines across a block's edge ----------------------------------------------------

// A polygon reader that the passes use, over the open read channel: the lines that it
// makes of a polygon of `count` points, its lines in `lwm3` shape or the LWM2 one, and
// the height that it writes for a point's.
struct PolygonReader {
  const char* name;
  bool lwm3;
  std::string (*read)(float count);
  float (*height)(float height);
};

std::string LinesOf(const PointBuffer& points) {
  PointLines lines;
  for (const PointEntry& point : points) lines.Took(PointLineInto(point, lines.Room()));
  return std::string(lines.text());
}

// Heights scaled by 1 from 0 up, so that the written ones come back.
constexpr HeightRange kUnscaled{0, 1, 1};

const PolygonReader kPolygonReaders[] = {
    {"the first pass's point loop", false,
     [](float count) {
       SourceWalk walk;
       walk.header.PointCount = count;
       PointLines lines;
       HeightRange range;
       usual::PointShape shape;
       ReadFirstPassPoints(kChannelRead, HeightSource{}, walk, lines, range, shape);
       return std::string(lines.text());
     },
     [](float) { return 0.0f; }},
    {"ReadPolygon3Points", true,
     [](float count) {
       PointBuffer points;
       ReadPolygon3Points(kChannelRead, PolygonHeader{"", count}, points);
       return LinesOf(points);
     },
     [](float height) { return height; }},
    {"the final pass's point loop", true,
     [](float count) {
       PointLines lines;
       ReadFinalPoints(kChannelRead, PolygonHeader{"", count}, kUnscaled, lines);
       return std::string(lines.text());
     },
     [](float height) { return ScaleHeight(height, kUnscaled); }},
};

std::string PointLine(bool lwm3, const PointEntry& p) {
  const auto digits = [](float v) { return TrimmedNumberText(v); };
  if (lwm3) return "      LWMPoint3   " + digits(p.x) + ",   " + digits(p.y) + ",   " + digits(p.height);
  return "        LWMPoint  " + digits(p.x) + ", " + digits(p.y);
}

// Four usual point lines behind lines of filler, placed so that a chosen byte of them
// stands at a chosen offset: the CR of the second line, or the last byte of the file (the
// fourth line, with or without its line end). Every point must come back as written, X
// and Y kept as digits, whichever line crosses the edge and wherever its line end falls.
TEST(PointReaders, UsualLinesAcrossTheBlockEdge) {
  enum class Placed { kSecondLinesCr, kFileEndNoLineEnd, kFileEndCrLf };
  struct Placement {
    const char* name;
    Placed placed;
    std::size_t edge;  // the block edge the offsets are counted from
  };
  const Placement placements[] = {
      {"CR of the second line, first edge", Placed::kSecondLinesCr, kChannelBufferSize},
      // From the third block on, blocks are read ahead on the job thread.
      {"CR of the second line, third edge", Placed::kSecondLinesCr, 3 * kChannelBufferSize},
      {"end of the file, no line end", Placed::kFileEndNoLineEnd, kChannelBufferSize},
      {"end of the file behind CR LF", Placed::kFileEndCrLf, kChannelBufferSize},
  };
  FixtureDir dir;
  for (const Placement& placement : placements) {
    for (const PolygonReader& reader : kPolygonReaders) {
      // Far enough before the edge that the second line's whole reach is in the first
      // block, and behind it up to where the third and fourth lines cross it.
      for (int d = -static_cast<int>(kUsualPointReach) - 10; d <= 60; ++d) {
        const std::string what = std::string(placement.name) + ", " + reader.name + ", offset " + std::to_string(d);
        SCOPED_TRACE(what);
        const auto u = static_cast<float>(d + 100);
        const std::vector<PointEntry> points = {
            {u, 228, 7, {}, {}},
            {1234567 - u, 7654321 + u, 255, {}, {}},
            {5, 9999000 - u, 0, {}, {}},
            {u * 3, 1, 16, {}, {}},
        };
        std::string lines;
        for (std::size_t i = 0; i < points.size(); ++i)
          lines += PointLine(reader.lwm3, points[i]) + (i + 1 < points.size() ? "\r\n" : "");
        if (placement.placed == Placed::kFileEndCrLf) lines += "\r\n";
        // Where the placed byte stands in `lines`.
        const std::size_t placed =
            placement.placed == Placed::kSecondLinesCr ? PointLine(reader.lwm3, points[0]).size() + 2 +
                                                             PointLine(reader.lwm3, points[1]).size()
                                                       : lines.size() - 1;
        const std::size_t at = placement.edge + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(d));
        ASSERT_GT(at, placed + 2);
        std::size_t filler = at - placed;  // bytes before `lines`, the filler's last CR LF included
        std::string bytes;
        bytes.reserve(filler + lines.size());
        for (; filler > 1100; filler -= 1000) bytes.append(998, 'x').append("\r\n");
        bytes.append(filler - 2, 'y').append("\r\n").append(lines);
        ASSERT_EQ(bytes.size() - lines.size() + placed, at);
        const std::string path = dir.Write("points.tmp", bytes);
        std::string got;
        EXPECT_EQ(Ending([&] {
                    OpenForInput(kChannelRead, path, kTestPlace);
                    got = reader.read(static_cast<float>(points.size()));
                  }),
                  kReturned);
        PointBuffer expected;
        for (const PointEntry& point : points)
          expected.push_back(PointEntry{point.x, point.y, reader.height(point.height), {}, {}});
        EXPECT_EQ(got, LinesOf(expected));
      }
    }
  }
}

}  // namespace
}  // namespace korvante
