// The statement parsers, the cell scan and the console answer rule on arbitrary text,
// each against a plain model of its rule. A piece with a negative length ends the run
// ("Funktionsaufruf unzulässig"): the model says when that must happen, and otherwise
// what each parser must produce.
//
// Input: one statement part (also the console answer line); the same bytes as a file
// for the cell scan.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lwm/lwm.h"

namespace korvante::fuzz {
namespace {

// The model's text rules, 1-based as the rules are written; `failed` is set where the
// program must end the run.
struct Model {
  std::string_view t;
  bool failed = false;

  long long Length() const { return static_cast<long long>(t.size()); }
  long long Find(std::string_view in, std::string_view p, long long start) {
    if (in.empty()) return 0;
    if (start < 1) failed = true;
    if (failed || start > static_cast<long long>(in.size())) return 0;
    std::size_t at = in.find(p, static_cast<std::size_t>(start - 1));
    return at == std::string_view::npos ? 0 : static_cast<long long>(at) + 1;
  }
  long long Comma(long long start) { return Find(t, ",", start); }
  std::string Mid(long long s, long long n) {
    if (n < 0 || s < 1) failed = true;
    if (failed || s > Length()) return {};
    return std::string(t.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(n)));
  }
  std::string Left(long long n) {
    if (n < 0) failed = true;
    return failed ? std::string() : std::string(t.substr(0, static_cast<std::size_t>(n)));
  }
  // Number reading itself is checked by fuzz_numbers; here it is only a step that may
  // end the run too.
  float Number(const std::string& piece) {
    if (failed) return 0;
    double v = 0;
    if (EndsRun([&] { v = ReadNumber(piece, places::kUnplaced); })) failed = true;
    return static_cast<float>(v);
  }
};

void CheckClassifyAndRewrite(std::string_view t) {
  const std::string lower = AsciiLower(t);
  const StatementKind expected = lower.find("lwmfileheader") != std::string::npos ? StatementKind::FileHeader
                                 : lower.find("lwmdataareadrawpolygons") != std::string::npos
                                     ? StatementKind::DrawPolygons
                                 : lower.find("lwmpoly2") != std::string::npos ? StatementKind::PolygonHeader
                                                                               : StatementKind::Other;
  Check(ClassifyStatement(t) == expected, "ClassifyStatement");

  std::string rewritten(t);
  if (std::size_t at = rewritten.find("513"); at != std::string::npos) rewritten.replace(at, 3, "768");
  Text got;
  Check(!EndsRun([&] { got = RewriteFileHeader(t); }), "RewriteFileHeader ended the run");
  Check(got == rewritten, "RewriteFileHeader");
}

void CheckDrawPolygons(std::string_view t) {
  Model m{t};
  const long long k = m.Find(AsciiLower(t), "lwmdataareadrawpolygons", 1);
  long long c = m.Comma(k + 25);
  c = m.Comma(c + 2);
  const long long a = m.Comma(c + 2);
  const long long b = m.Comma(a + 2);
  const long long last = m.Comma(b + 2);
  DrawArea expected{-7, -9};  // values no statement part sets by accident
  if (a != 0) {
    expected.Xarea = m.Number(m.Mid(a + 1, b - a));
    expected.Yarea = last > 0 ? m.Number(m.Mid(b + 1, last - b)) : m.Number(m.Mid(b + 1, m.Length() - b));
  }
  DrawArea got{-7, -9};
  const bool ended = EndsRun([&] { ParseDrawPolygons(t, got); });
  Check(ended == m.failed, ended ? "ParseDrawPolygons ended the run" : "ParseDrawPolygons did not end the run");
  if (ended) return;
  Check(got.Xarea == expected.Xarea && got.Yarea == expected.Yarea, "ParseDrawPolygons: Xarea/Yarea");
}

void CheckPolygonHeader(std::string_view t) {
  Model m{t};
  const std::string lower = AsciiLower(t);
  const long long k = m.Find(lower, "lwmpoly2", 1);
  const bool ex = m.Find(lower, "lwmpoly2ex", 1) > 0;
  const long long c1 = m.Comma(k + 9);
  const long long c2 = m.Comma(c1 + 1);
  const long long c3 = m.Comma(c2 + 1);
  std::string header = m.Left(k - 1) + "LWMPoly3";
  header += m.Mid(k + 8, c3 - k - 8);
  const float count = ex ? m.Number(m.Mid(k + 11, c1 - k - 11)) : m.Number(m.Mid(k + 9, c1 - k - 9));
  PolygonHeader got;
  const bool ended = EndsRun([&] { ParsePolygonHeader(t, got); });
  Check(ended == m.failed, ended ? "ParsePolygonHeader ended the run" : "ParsePolygonHeader did not end the run");
  if (ended) return;
  Check(got.Poly3Header == header, "ParsePolygonHeader: Poly3Header [" + got.Poly3Header + "], expected [" + header + "]");
  Check(got.PointCount == count, "ParsePolygonHeader: PointCount");
}

void CheckPointStatement(std::string_view t) {
  // A polygon's line is handed over whole: its statement is what stands before a ";".
  Model m{t.substr(0, t.find(';'))};
  const long long k = m.Find(AsciiLower(m.t), "lwmpoint", 1);
  PointXY got{-7, -9};  // values no statement sets by accident
  bool is_point = false;
  // With the slack that the line readers leave behind every statement part.
  const std::string padded = std::string(t) + std::string(kLineSlack, ',');
  const bool ended = EndsRun([&] { is_point = ParseIfPointStatement(PaddedLineForTest::Over(padded, t.size()), got); });
  if (k == 0) {
    Check(!ended && !is_point, "ParseIfPointStatement took a text without \"lwmpoint\"");
    Check(got.Xp == -7 && got.Yp == -9, "ParseIfPointStatement: Xp/Yp set for no point");
    return;
  }
  const long long c = m.Comma(k + 8);
  const float x = m.Number(m.Mid(k + 9, c - k - 9));
  const float y = m.Number(m.Mid(c + 1, m.Length() - c));
  Check(ended == m.failed, ended ? "ParseIfPointStatement ended the run" : "ParseIfPointStatement did not end the run");
  if (ended) return;
  Check(is_point, "ParseIfPointStatement: a point statement not taken");
  Check(got.Xp == x && got.Yp == y, "ParseIfPointStatement: Xp/Yp");
}

void CheckAnswer(std::string_view line) {
  // Blanks and tabs before the answer; a quoted answer runs to the next quote and only
  // blanks may follow it; an unquoted one ends at the first comma, which is refused.
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string answer;
  bool accepted = true;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    answer = std::string(line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    if (close != std::string_view::npos)
      for (char c : line.substr(close + 1)) accepted = accepted && c == ' ';
  } else {
    std::size_t comma = line.find(',', i);
    answer = std::string(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    while (!answer.empty() && answer.back() == ' ') answer.pop_back();
    accepted = comma == std::string_view::npos;
  }
  Text got;
  const bool ok = ParseAnswer(line, got);
  Check(ok == accepted, "ParseAnswer: accepted or refused wrongly");
  if (ok) Check(got == answer, "ParseAnswer: answer [" + got + "], expected [" + answer + "]");
}

void CheckCellScan(std::string_view bytes) {
  CellOrigin expected;
  bool failed = false;
  for (const std::string& line : ExpectedLines(bytes)) {
    Model m{line};
    const long long p = m.Find(AsciiLower(line), "lwmcellid", 1);
    if (p == 0) continue;
    const long long c1 = m.Comma(p + 17);
    if (c1 == 0) continue;
    const long long c2 = m.Comma(c1 + 1);
    if (c2 != 0) {
      expected.XCell1 = m.Number(m.Mid(c1 + 1, c2 - c1));
      expected.YCell1 = m.Number(m.Mid(c2 + 1, 5));
      expected.XGeo1 = static_cast<float>(static_cast<double>(expected.XCell1) * 0.46875 - 180);
      expected.YGeo1 = static_cast<float>(90 - static_cast<double>(expected.YCell1) * 0.3515625);
      const double x = static_cast<double>(expected.XGeo1);
      const double y = static_cast<double>(expected.YGeo1);
      expected.Xoffs = static_cast<float>(x - std::floor(x));
      expected.Yoffs = static_cast<float>(1 - (y - std::floor(y)));
    }
    failed = m.failed;
    break;
  }
  const std::string path = ScratchDir() + "/CELL.ASM";
  WriteFile(path, bytes);
  StartRun();
  CellOrigin got;
  const bool ended = EndsRun([&] {
    OpenForInput(kChannelRead, path, places::kUnplaced);
    ScanCellId(got, kChannelRead);
  });
  Check(ended == failed, ended ? "ScanCellId ended the run" : "ScanCellId did not end the run");
  if (ended) return;
  Check(got.XCell1 == expected.XCell1 && got.YCell1 == expected.YCell1, "ScanCellId: XCell1/YCell1");
  Check(got.XGeo1 == expected.XGeo1 && got.YGeo1 == expected.YGeo1, "ScanCellId: XGeo1/YGeo1");
  Check(got.Xoffs == expected.Xoffs && got.Yoffs == expected.Yoffs, "ScanCellId: Xoffs/Yoffs");
  // The scan closes the source: the channel takes a file again.
  Check(!EndsRun([&] { OpenForInput(kChannelRead, path, places::kUnplaced); }), "ScanCellId left the source open");
  CloseAllChannelsQuietly();
}

}  // namespace
}  // namespace korvante::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvante::fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckClassifyAndRewrite(text);
  CheckDrawPolygons(text);
  CheckPolygonHeader(text);
  CheckPointStatement(text);
  CheckAnswer(text);
  CheckCellScan(text);
  return 0;
}
