// The short ways for the usual point statement and polygon header against the general
// rules, on the same statement: whatever a short way takes, the general rule must read
// without ending the run, and give the same numbers, bit for bit, and the same header
// (a header's count may end both runs alike); and a polygon's whole line, comment and
// all, read as the general rule reads its statement part.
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
  CheckHeader(text, "lwmpoly2");
  CheckHeader(text, "lwmpoly3");
  return 0;
}
