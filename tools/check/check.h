// check: a source read as korvante would read it, before a run, for what would make the
// run fail or give a result the user would not want. Each finding names a line of the
// source as korvante counts its lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/quick_look.h"
#include "common/tool.h"
#include "failure/failure.h"

namespace korvante::tiles {

// What the run would do with the source: the menu's answers Enter, "2" and "t".
enum class CheckMode { ReadDem, NoDem, StartFromTmp };

struct CheckOptions {
  CheckMode mode = CheckMode::ReadDem;
  // The tile directory, as korvante is given it; empty: the tiles are not looked at.
  std::string tiles;
  // The folder the run would write in (its output names); empty: the working folder.
  std::string work_folder;
  // In nodem mode: the quick look's counts, when the caller took it over the source's
  // bytes as it read them and found them plain; the source is then not read again.
  std::optional<PlainCounts> plain;
  // False: the whole check even where the quick look would do (the look's tests).
  bool quick_look = true;
  // The source as the batch runs it: copied as SOURCE.ASM into a folder of its own, so
  // neither its own name nor the output names of its folder count.
  bool as_batch = false;
};

// A warning: the run ends well but gives what the user may not want. An error: the run
// would fail, or give wrong heights.
enum class Severity { Warning, Error };

// What a finding is about; each kind has one severity (check/findings.cc's table).
enum class FindingKind {
  NameWithoutExtension,
  NameTooLong,
  CannotOpen,
  CannotRead,
  EmptyFile,
  CtrlZFirst,
  PngPicture,
  GzipFile,
  ZipArchive,
  Utf16Text,
  NotText,
  LoneLf,
  LoneCr,
  NulBytes,
  BytesAfterCtrlZ,
  OutputNamesTaken,
  CellStatementEnds,
  NoCellStatement,
  TileFolderMissing,
  TileMissing,
  TileWrongSize,
  TileSwapped,
  CountNotWhole,
  CountBeyondAnyPolygon,
  HeaderSwallowed,
  ShortPolygon,
  RunEnds,
  NoLwm2Polygon,
  Lwm3InLwm2Source,
  PointsOutside,
  PointsOnVoids,
  NoLwm3Polygon,
  Lwm2InLwm3File,
};

// The severity of a kind of finding.
Severity SeverityOf(FindingKind kind);
// A short name of a kind of finding ("lone-lf"), for scripts and tests.
std::string_view NameOf(FindingKind kind);
// Whether a kind tells how the file itself is read (its name, its kind, its line ends):
// such a finding is a cause of others and is told before them, whatever its line.
bool ToldFirst(FindingKind kind);

struct Finding {
  FindingKind kind = FindingKind::RunEnds;
  Severity severity = Severity::Warning;  // the kind's
  std::uint64_t line = 0;  // 1-based, as korvante counts the source's lines; 0: the file as a whole
  std::string text;
  // Where the program's code would end the run (RunEnds, CellStatementEnds): its failure.
  korvante::Failure failure = korvante::Failure::None;
};

// Whether a source is clean, has warnings only, or has an error.
enum class CheckLevel { Clean = 0, Warnings = 1, Errors = 2 };

struct CheckResult {
  std::string source;              // as given
  std::vector<Finding> findings;   // in the order of their lines, the file's own first
  CheckLevel level = CheckLevel::Clean;
  // What was read, for the summary.
  std::uint64_t lines = 0;     // as korvante reads them
  std::uint64_t polygons = 0;  // of the kind the mode converts
  std::uint64_t points = 0;
  // With a tile directory: the tiles the cell needs that are there and are tiles, as
  // "DEM1 N47E011B.DEM".
  std::vector<std::string> tiles_found;
  // With the tiles sampled (ReadDem with a tile directory): the lowest and highest
  // height the points read, voids aside (none when every point read one), and how many
  // points read a void.
  bool sampled = false;
  std::optional<float> min_height = std::nullopt;
  std::optional<float> max_height = std::nullopt;
  std::uint64_t voids = 0;
  // The check itself ran short of memory: what it found is not the source's.
  bool out_of_memory = false;
};

// Checks one source in-process with korvante's own code; never throws a ToolError and
// never writes a file: a source that cannot be read is an error finding.
CheckResult CheckSource(const std::string& source, const CheckOptions& options);

// "FILE:LINE: error: text", or "FILE: warning: text" for the file as a whole.
std::string FindingLine(const std::string& source, const Finding& finding);
// One line: the source, its counts and how many errors and warnings it has.
std::string SummaryLine(const CheckResult& result);
// The results of several sources as one JSON document, for scripts.
std::string ResultsJson(const std::vector<CheckResult>& results);

// The worst level of the results (Clean for none).
CheckLevel WorstLevel(const std::vector<CheckResult>& results);
// `check`'s exit code, as a compiler's: 1 when a source has an error, else 0 (warnings
// too); a wrong call is 2.
int CheckExitCode(const std::vector<CheckResult>& results);

int RunCheck(Args args, Console& console);
extern const std::string_view kCheckHelp;

}  // namespace korvante::tiles
