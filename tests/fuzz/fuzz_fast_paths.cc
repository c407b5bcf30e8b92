// The short ways for the usual point statement and polygon header against the general
// rules, on the same statement: whatever a short way takes, the general rule must read
// without ending the run, and give the same numbers, bit for bit, and the same header
// (a header's count may end both runs alike); and a polygon's whole line, comment and
// all, read as the general rule reads its statement part.
//
// The line readers of the point loops, at every byte of the input as if a line began
// there: a line they take must be one that line input hands out where it stands, read
// as the statement readers read it.
//
// Input: one statement part, or line. It is handed over with kLineSlack bytes of its own behind
// it, as the line readers hand out every statement, so AddressSanitizer reports any
// read past them.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lwm/fast_paths.h"
#include "lwm/point_lines.h"

namespace korvante::fuzz {
namespace {

constexpr HeaderPlaces kPlaces{places::kPolyComma1, places::kPolyComma2, places::kPolyComma3,
                               places::kPolyLeft,   places::kPolyRest,   places::kPolyCountPiece,
                               places::kPolyCountNumber};

bool Same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Digits kept as they stand must be the number text of the value read.
void CheckKept(const DigitText* texts, const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (texts[i].length() == 0) continue;
    const std::string kept = KeptText(texts[i]);
    Check(kept == NumberText(values[i]), "ReadUsualPoint: kept digits [" + kept + "] are not the number text");
  }
}

void CheckPoints(PaddedLine text) {
  float fast[3];
  DigitText texts[3];
  if (ReadUsualPoint(text, 2, fast, texts)) {
    CheckKept(texts, fast, 2);
    PointXY general;
    bool is_point = false;
    Check(!EndsRun([&] { is_point = ParseIfPointByRule(text, general); }) && is_point,
          "a usual point statement ends the run by the rule, or is none");
    Check(Same(fast[0], general.Xp) && Same(fast[1], general.Yp), "ReadUsualPoint(2): Xp/Yp differ from the rule");
  }
  float written[3];
  DigitText written_texts[3];
  if (ReadWrittenPoint(text, written, written_texts)) {
    CheckKept(written_texts, written, 2);
    Check(ReadUsualPoint(text, 3, fast, texts), "ReadWrittenPoint takes a line that ReadUsualPoint(3) does not");
    Check(Same(fast[0], written[0]) && Same(fast[1], written[1]) && Same(fast[2], written[2]),
          "ReadWrittenPoint: numbers differ from ReadUsualPoint(3)");
    Check(written_texts[0].length() != 0 && written_texts[1].length() != 0, "ReadWrittenPoint keeps no digits");
  }
  if (ReadUsualPoint(text, 3, fast, texts)) {
    CheckKept(texts, fast, 3);
    PointXYH general;
    bool is_point = false;
    Check(!EndsRun([&] { is_point = ParseIfPoint3ByRule(text, general); }) && is_point,
          "a usual LWM3 point ends the run by the rule, or is none");
    Check(Same(fast[0], general.Xp) && Same(fast[1], general.Yp) && Same(fast[2], general.height),
          "ReadUsualPoint(3): Xp/Yp/height differ from the rule");
  }
}

// A polygon's line is handed over whole, comment and all: whichever way it takes, it
// must give what the general rule gives on its statement part, the run's end included.
void CheckLine(PaddedLine line) {
  const std::string_view text = line;
  const std::string statement = std::string(text.substr(0, text.find(';'))) + std::string(kLineSlack, ',');
  const std::string_view part(statement.data(), std::min(text.size(), text.find(';')));
  PointXY xy{-1, -1};
  PointXY xy_rule{-1, -1};
  DigitText texts[2];
  bool is_point = false;
  bool by_rule = false;
  const bool ended = EndsRun([&] { is_point = ParseIfPointStatement(line, xy, texts); });
  Check(ended == EndsRun([&] { by_rule = ParseIfPointByRule(part, xy_rule); }),
        "ParseIfPointStatement ends the run where the rule on the statement part does not, or the other way");
  if (!ended)
    Check(is_point == by_rule && Same(xy.Xp, xy_rule.Xp) && Same(xy.Yp, xy_rule.Yp),
          "ParseIfPointStatement: not what the rule gives on the statement part");
  PointXYH xyh{-1, -1, -1};
  PointXYH xyh_rule{-1, -1, -1};
  const bool ended3 = EndsRun([&] { is_point = ParseIfPoint3Statement(line, xyh, texts); });
  Check(ended3 == EndsRun([&] { by_rule = ParseIfPoint3ByRule(part, xyh_rule); }),
        "ParseIfPoint3Statement ends the run where the rule on the statement part does not, or the other way");
  if (!ended3)
    Check(is_point == by_rule && Same(xyh.Xp, xyh_rule.Xp) && Same(xyh.Yp, xyh_rule.Yp) &&
              Same(xyh.height, xyh_rule.height),
          "ParseIfPoint3Statement: not what the rule gives on the statement part");
}

// The line of `taken` bytes at `at` ends as line input's usual line ends: its first CR,
// an LF behind it, no LF right before it.
void CheckUsualEnd(const std::string& bytes, std::size_t at, unsigned taken, const char* reader) {
  const std::string_view line(bytes.data() + at, taken);
  Check(taken >= 2 && line.substr(taken - 2) == "\r\n" && line.find('\r') == taken - 2 &&
            (taken == 2 || line[taken - 3] != '\n'),
        std::string(reader) + " takes what line input does not hand out as one line");
}

// The number text that the writer makes of a field: its kept digits, or its number's.
std::string FieldText(const DigitText& kept, float value) {
  return kept.length() != 0 ? KeptText(kept) : NumberText(value);
}

// From line to line as the point loops go (`every_byte` false), the latest line's shape
// kept; or at every byte.
void CheckLinesAt(const std::string& bytes, std::size_t size, bool every_byte) {
  // A block with a NUL is read the careful way, and a Ctrl-Z ends it.
  if (std::string_view(bytes.data(), size).find_first_of(std::string_view("\0\x1a", 2)) != std::string_view::npos)
    return;
  usual::PointShape shapes[2];
  for (std::size_t at = 0, next = 0; at < size; at = every_byte ? at + 1 : next) {
    // Where the next line starts if this one is not taken: behind its CR, and an LF.
    next = bytes.find('\r', at);
    next = next >= size ? size : next + 1 + (next + 1 < size && bytes[next + 1] == '\n' ? 1 : 0);
    float values[2][2];
    DigitText texts[2][2];
    const unsigned taken = ReadUsualPointLine<false>(bytes.data() + at, size - at, shapes[0], values[0], texts[0]);
    Check(taken == ReadUsualPointLine<true>(bytes.data() + at, size - at, shapes[1], values[1], texts[1]),
          "ReadUsualPointLine takes a line with the numbers made and not without, or the other way");
    if (taken != 0) {
      next = at + taken;
      CheckUsualEnd(bytes, at, taken, "ReadUsualPointLine");
      PointXY xy;
      DigitText general[2];
      const PaddedLine line = PaddedLineForTest::At(bytes, at, taken - 2);
      bool is_point = false;
      Check(!EndsRun([&] { is_point = ParseIfPointStatement(line, xy, general); }) && is_point,
            "ReadUsualPointLine takes a line that ParseIfPointStatement does not read as a point");
      const float numbers[2] = {xy.Xp, xy.Yp};
      for (int i = 0; i < 2; ++i) {
        Check(Same(values[1][i], numbers[i]), "ReadUsualPointLine: numbers differ from ParseIfPointStatement");
        Check(FieldText(texts[0][i], values[0][i]) == NumberText(numbers[i]) &&
                  FieldText(texts[1][i], values[1][i]) == NumberText(numbers[i]),
              "ReadUsualPointLine: a field's text is not its number's");
      }
    }
    usual::WrittenFields fields;
    const unsigned written = ReadWrittenPointLine(bytes.data() + at, size - at, fields);
    if (written != 0) {
      next = at + written;
      CheckUsualEnd(bytes, at, written, "ReadWrittenPointLine");
      PointXYH xyh;
      DigitText general[2];
      const PaddedLine line = PaddedLineForTest::At(bytes, at, written - 2);
      bool is_point = false;
      Check(!EndsRun([&] { is_point = ParseIfPoint3Statement(line, xyh, general); }) && is_point,
            "ReadWrittenPointLine takes a line that ParseIfPoint3Statement does not read as a point");
      // The final pass copies the line up to its height: the writer's text of X and Y.
      const std::string made = "      LWMPoint3  " + NumberText(xyh.Xp) + ",  " + NumberText(xyh.Yp) + ",   ";
      Check(std::string_view(bytes.data() + at, fields.h) == made,
            "ReadWrittenPointLine: the line up to its height is not the writer's text of X and Y");
      Check(Same(WrittenHeight(bytes.data() + at, fields), xyh.height), "ReadWrittenPointLine: height differs");
    }
  }
}

void CheckHeader(std::string_view text, const std::string& keyword) {
  PolygonHeader fast{"-", -1};
  bool usual = false;
  // The count is read by the general number rule, which may end the run ("Überlauf").
  const bool fast_ended = EndsRun([&] { usual = ReadUsualHeader(text, keyword, keyword + "ex", kPlaces, fast); });
  if (!usual && !fast_ended) return;
  PolygonHeader general{"-", -1};
  const bool general_ended = EndsRun([&] { ParseHeaderByRule(text, keyword, keyword + "ex", kPlaces, general); });
  Check(fast_ended == general_ended, fast_ended ? "ReadUsualHeader ends the run, the rule does not"
                                                : "a usual header ends the run by the rule");
  if (fast_ended) return;
  Check(fast.Poly3Header == general.Poly3Header, "ReadUsualHeader: [" + fast.Poly3Header + "], the rule [" +
                                                     general.Poly3Header + "]");
  Check(Same(fast.PointCount, general.PointCount), "ReadUsualHeader: PointCount differs from the rule");
  if (keyword == "lwmpoly2") Check(ClassifyStatement(text) == StatementKind::PolygonHeader, "ClassifyStatement");
}

}  // namespace
}  // namespace korvante::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvante::fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante::fuzz;
  const std::string bytes = std::string(reinterpret_cast<const char*>(data), size) +
                            std::string(korvante::kLineSlack, ',');
  const korvante::PaddedLine line = korvante::PaddedLineForTest::Over(bytes, size);
  const std::string_view text = line;
  CheckPoints(line);
  CheckLine(line);
  CheckLinesAt(bytes, size, false);
  CheckLinesAt(bytes, size, true);
  CheckHeader(text, "lwmpoly2");
  CheckHeader(text, "lwmpoly3");
  return 0;
}
