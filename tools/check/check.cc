// check: each source read with korvante's own code (its line reader, cell scan,
// statement parsers, point placement, tile naming and sampling), as the run of the
// chosen mode would read it, and each thing that would make that run fail or give a
// result the user would not want told with its line.
#include "check/check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "check/checker.h"

namespace korvante::tiles {

const std::string_view kCheckHelp =
    "usage: korvante-tiles check SOURCE... [--tiles DIR] [--mode readdem|nodem|tmp] [--batch] [--json]\n"
    "\n"
    "Reads each SOURCE with korvante's own code, as a run would read it, and tells\n"
    "what would make the run fail or give a result you would not want: a file that\n"
    "does not open (with the system's reason), a picture, an archive, UTF-16 text,\n"
    "no usable cell statement, no polygon to convert, line ends korvante does not\n"
    "split on, a NUL or an early Ctrl-Z, a polygon with fewer points than its header\n"
    "announces, points outside the cell, a name the dialogue refuses, no free output\n"
    "name; with DIR also each tile the cell needs (missing, not a tile's size, bytes\n"
    "swapped) and the points whose sample is a void. One line per finding, as\n"
    "compilers write them (FILE:LINE: error: text), the causes (how the file is\n"
    "read) first, then a summary line per source. Nothing is written.\n"
    "\n"
    "options:\n"
    "  --tiles DIR  look at the tiles in DIR, as korvante would with that directory\n"
    "  --mode M     the run to check for: readdem (the menu's Enter, the default),\n"
    "               nodem (\"2\": no tiles) or tmp (\"t\": an LWM3 file)\n"
    "  --batch      check each SOURCE as batch runs it: copied as SOURCE.ASM into a\n"
    "               folder of its own, so its name and the working folder's output\n"
    "               names do not count\n"
    "  --json       write the findings as one JSON document instead\n"
    "  -h, --help   show this text\n"
    "\n"
    "Lines are counted as korvante counts them; the output names are looked for in\n"
    "the working folder. Exit codes, as a compiler's: 0 when no source has an error\n"
    "(warnings allowed), 1 when a source has an error (the run would fail or give\n"
    "wrong heights), 2 for a wrong call only.";

namespace {

// The findings on how the file is read first, as the causes of the others; each part in
// the order of its lines (the file's own first, each line's in the order they were
// found); and the level they give.
CheckResult Finish(CheckRun& run) {
  std::vector<Finding>& findings = run.result.findings;
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    const bool a_first = ToldFirst(a.kind);
    const bool b_first = ToldFirst(b.kind);
    return a_first != b_first ? a_first : a.line < b.line;
  });
  for (const Finding& finding : findings) {
    const CheckLevel level = finding.severity == Severity::Error ? CheckLevel::Errors : CheckLevel::Warnings;
    run.result.level = std::max(run.result.level, level);
  }
  return std::move(run.result);
}

}  // namespace

CheckResult CheckSource(const std::string& source, const CheckOptions& options) {
  CheckRun run{options, {}};
  run.result.source = source;
  if (!CheckName(run)) return Finish(run);
  // Nearly every source is plain for a NoDem run: the quick look tells it in one pass.
  if (options.mode == CheckMode::NoDem && options.quick_look && run.result.findings.empty()) {
    if (const std::optional<PlainCounts> plain = options.plain ? options.plain : QuickLookAtFile(source)) {
      run.result.lines = plain->lines;
      run.result.polygons = plain->polygons;
      run.result.points = plain->points;
      if (!options.as_batch) CheckOutputNames(run);
      return Finish(run);
    }
  }
  const SourceBytes bytes = ScanSourceBytes(source);
  if (!CheckBytes(run, bytes)) return Finish(run);
  if (!options.as_batch) CheckOutputNames(run);
  if (options.mode == CheckMode::StartFromTmp) {
    CheckLwm3File(run);
  } else {
    CheckLwm2Source(run);
  }
  return Finish(run);
}

int RunCheck(Args args, Console& console) {
  CheckOptions options;
  std::vector<std::string> sources;
  bool json = false;
  ArgReader reader(args);
  while (reader.Next()) {
    if (!reader.IsOption()) {
      sources.emplace_back(reader.Current());
    } else if (reader.Current() == "--tiles") {
      options.tiles = std::string(reader.Value());
      if (options.tiles.empty()) UsageError("--tiles needs a directory");
    } else if (reader.Current() == "--mode") {
      const std::string_view mode = reader.Value();
      if (mode == "readdem") {
        options.mode = CheckMode::ReadDem;
      } else if (mode == "nodem") {
        options.mode = CheckMode::NoDem;
      } else if (mode == "tmp") {
        options.mode = CheckMode::StartFromTmp;
      } else {
        UsageError("--mode takes readdem, nodem or tmp, not '" + std::string(mode) + "'");
      }
    } else if (reader.Current() == "--json") {
      json = true;
    } else if (reader.Current() == "--batch") {
      options.as_batch = true;
    } else {
      reader.Unknown();
    }
  }
  if (sources.empty()) UsageError("no source file given");
  std::vector<CheckResult> results;
  for (const std::string& source : sources) {
    results.push_back(CheckSource(source, options));
    if (json) continue;
    for (const Finding& finding : results.back().findings) console.Out(FindingLine(source, finding));
    console.Out(SummaryLine(results.back()));
  }
  if (json) console.Out(ResultsJson(results));
  return CheckExitCode(results);
}

}  // namespace korvante::tiles
