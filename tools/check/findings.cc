// The check's findings: each kind's severity, the texts findings share, and the lines,
// summary and JSON document the check writes.
#include "check/checker.h"

#include <algorithm>
#include <array>

#include "common/json.h"

namespace korvante::tiles {

namespace {

// The most lines a finding about many points names.
constexpr std::size_t kLinesShown = 3;

// The most points korvante's count of a polygon's points can reach.
constexpr double kPointsCountable = 9007199254740992.0;  // 2^53

struct KindRow {
  FindingKind kind;
  Severity severity;
  std::string_view name;
  bool told_first = false;  // about how the file is read: a cause of what follows
};

constexpr auto kError = Severity::Error;
constexpr auto kWarning = Severity::Warning;

// One row a kind, in the enum's order.
constexpr KindRow kKinds[] = {
    {FindingKind::NameWithoutExtension, kError, "name-without-extension", true},
    {FindingKind::NameTooLong, kError, "name-too-long", true},
    {FindingKind::CannotOpen, kError, "cannot-open", true},
    {FindingKind::CannotRead, kError, "cannot-read", true},
    {FindingKind::EmptyFile, kError, "empty-file", true},
    {FindingKind::CtrlZFirst, kError, "ctrl-z-first", true},
    {FindingKind::PngPicture, kError, "png-picture", true},
    {FindingKind::GzipFile, kError, "gzip-file", true},
    {FindingKind::ZipArchive, kError, "zip-archive", true},
    {FindingKind::Utf16Text, kError, "utf16-text", true},
    {FindingKind::NotText, kError, "not-text", true},
    {FindingKind::LoneLf, kError, "lone-lf", true},
    {FindingKind::LoneCr, kWarning, "lone-cr", true},
    {FindingKind::NulBytes, kWarning, "nul-bytes", true},
    {FindingKind::BytesAfterCtrlZ, kError, "bytes-after-ctrl-z", true},
    {FindingKind::OutputNamesTaken, kError, "output-names-taken", false},
    {FindingKind::CellStatementEnds, kError, "cell-statement-ends", false},
    {FindingKind::NoCellStatement, kError, "no-cell-statement", false},
    {FindingKind::TileFolderMissing, kError, "tile-folder-missing", false},
    {FindingKind::TileMissing, kError, "tile-missing", false},
    {FindingKind::TileWrongSize, kError, "tile-wrong-size", false},
    {FindingKind::TileSwapped, kError, "tile-swapped", false},
    {FindingKind::CountNotWhole, kWarning, "count-not-whole", false},
    {FindingKind::CountBeyondAnyPolygon, kWarning, "count-beyond-any-polygon", false},
    {FindingKind::HeaderSwallowed, kError, "header-swallowed", false},
    {FindingKind::ShortPolygon, kError, "short-polygon", false},
    {FindingKind::RunEnds, kError, "run-ends", false},
    {FindingKind::NoLwm2Polygon, kError, "no-lwm2-polygon", false},
    {FindingKind::Lwm3InLwm2Source, kWarning, "lwm3-in-lwm2-source", false},
    {FindingKind::PointsOutside, kWarning, "points-outside", false},
    {FindingKind::PointsOnVoids, kError, "points-on-voids", false},
    {FindingKind::NoLwm3Polygon, kError, "no-lwm3-polygon", false},
    {FindingKind::Lwm2InLwm3File, kWarning, "lwm2-in-lwm3-file", false},
};

constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(std::size(kKinds) == static_cast<std::size_t>(FindingKind::Lwm2InLwm3File) + 1,
              "one row for each kind of finding");
static_assert(RowsInOrder(), "the rows in the order of the kinds");

const KindRow& RowOf(FindingKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

std::string LevelWord(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

}  // namespace

Severity SeverityOf(FindingKind kind) { return RowOf(kind).severity; }

std::string_view NameOf(FindingKind kind) { return RowOf(kind).name; }

bool ToldFirst(FindingKind kind) { return RowOf(kind).told_first; }

void Add(CheckRun& run, FindingKind kind, std::uint64_t line, std::string text, korvante::Failure failure) {
  run.result.findings.push_back(Finding{kind, SeverityOf(kind), line, std::move(text), failure});
}

void PointLines::Add(std::uint64_t line) {
  if (count++ < kLinesShown) lines.push_back(line);
}

std::string PointLines::Text(std::string_view one, std::string_view many) const {
  std::string text = Plural(count, one, many);
  text += count == 1 ? ", line " : ", lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text += ", ";
    text += std::to_string(lines[i]);
  }
  if (count > lines.size()) text += ", ...";
  return text;
}

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string ProgramEnd(const korvante::RunEnd& end) {
  if (end.failure == korvante::Failure::None) return "korvante ends its run (exit code " + std::to_string(end.exit_code) + ")";
  return "korvante ends its run with \"" + korvante::FailureLine(end.failure, end.place) + "\" (" +
         std::string(FailureMeaning(end.failure)) + ")";
}

std::string ShortPolygon(float announced, std::uint64_t taken) {
  return "the polygon's header announces " + korvante::TrimmedNumberText(announced) + " points, the file ends after " +
         std::to_string(taken) + ": korvante's run ends with \"" +
         std::string(korvante::FailureMessage(korvante::Failure::InputPastEnd)) + "\"";
}

void CheckCount(CheckRun& run, float count, std::uint64_t line) {
  const double wanted = static_cast<double>(count);
  // korvante counts the points taken in a double, which stops growing at 2^53: a count
  // beyond it is never reached. Below it, the count fits the whole number it is tested by.
  if (wanted > kPointsCountable) {
    Add(run, FindingKind::CountBeyondAnyPolygon, line,
        "the polygon's header announces " + korvante::TrimmedNumberText(count) +
            " points, more than any polygon can hold: korvante reads every line behind it as its points, "
            "to the end of the file");
    return;
  }
  if (wanted >= 1 && wanted == static_cast<double>(static_cast<std::int64_t>(wanted))) return;
  // The points are read while fewer are taken than the count, and one line at least.
  const std::string read = wanted >= 1 ? std::to_string(static_cast<std::int64_t>(wanted) + 1) + " points"
                                       : std::string("only the line behind it");
  Add(run, FindingKind::CountNotWhole, line,
      "the polygon's header announces " + korvante::TrimmedNumberText(count) +
          " points, not a whole number from 1 up: korvante reads " + read);
}

std::string FindingLine(const std::string& source, const Finding& finding) {
  std::string line = source;
  if (finding.line != 0) line += ":" + std::to_string(finding.line);
  return line + ": " + LevelWord(finding.severity) + ": " + finding.text;
}

std::string SummaryLine(const CheckResult& result) {
  std::uint64_t errors = 0;
  for (const Finding& finding : result.findings) errors += finding.severity == Severity::Error ? 1 : 0;
  const std::uint64_t warnings = result.findings.size() - errors;
  std::string line = result.source + ": ";
  line += result.findings.empty() ? std::string("no finding")
                                  : Plural(errors, "error", "errors") + ", " + Plural(warnings, "warning", "warnings");
  line += " (" + Plural(result.lines, "line", "lines") + ", " + Plural(result.polygons, "polygon", "polygons") + ", " +
          Plural(result.points, "point", "points");
  for (std::size_t i = 0; i < result.tiles_found.size(); ++i) line += (i == 0 ? "; " : ", ") + result.tiles_found[i];
  if (!result.tiles_found.empty()) line += " found";
  return line + ")";
}

CheckLevel WorstLevel(const std::vector<CheckResult>& results) {
  CheckLevel worst = CheckLevel::Clean;
  for (const CheckResult& result : results) worst = std::max(worst, result.level);
  return worst;
}

int CheckExitCode(const std::vector<CheckResult>& results) {
  return WorstLevel(results) == CheckLevel::Errors ? kExitFailed : kExitOk;
}

std::string ResultsJson(const std::vector<CheckResult>& results) {
  static constexpr std::string_view kLevels[] = {"clean", "warnings", "errors"};
  std::string json = "{\"exit_code\": " + std::to_string(CheckExitCode(results)) + ", \"sources\": [";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const CheckResult& result = results[i];
    json += i == 0 ? "\n" : ",\n";
    json += "  {\"source\": " + json::String(result.source) + ", \"level\": \"" +
            std::string(kLevels[static_cast<int>(result.level)]) + "\", \"lines\": " + std::to_string(result.lines) +
            ", \"polygons\": " + std::to_string(result.polygons) + ", \"points\": " + std::to_string(result.points) +
            ", \"tiles_found\": [";
    for (std::size_t k = 0; k < result.tiles_found.size(); ++k) {
      if (k != 0) json += ", ";
      json::AppendString(json, result.tiles_found[k]);
    }
    json += "], \"findings\": [";
    for (std::size_t k = 0; k < result.findings.size(); ++k) {
      const Finding& finding = result.findings[k];
      json += k == 0 ? "\n" : ",\n";
      json += "    {\"line\": " + std::to_string(finding.line) + ", \"severity\": \"" +
              LevelWord(SeverityOf(finding.kind)) + "\", \"text\": " + json::String(finding.text) + "}";
    }
    json += result.findings.empty() ? "]}" : "\n  ]}";
  }
  return json + (results.empty() ? "]}" : "\n]}");
}

}  // namespace korvante::tiles
