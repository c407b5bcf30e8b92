// check: each source read with korvante's own code (its line reader, cell scan,
// statement parsers, point placement, tile naming and sampling), as the run of the
// chosen mode would read it, and each thing that would make that run fail or give a
// result the user would not want told with its line.
#include "check/check.h"

#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/source_bytes.h"
#include "output/output.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kCheckHelp =
    "usage: korvante-tiles check SOURCE... [--tiles DIR] [--mode readdem|nodem|tmp] [--json]\n"
    "\n"
    "Reads each SOURCE with korvante's own code, as a run would read it, and tells\n"
    "what would make the run fail or give a result you would not want: no usable\n"
    "cell statement, no polygon to convert, line ends korvante does not split on, a\n"
    "NUL or an early Ctrl-Z, a polygon with fewer points than its header announces,\n"
    "points outside the cell, a name the dialogue refuses, no free output name; with\n"
    "DIR also each tile the cell needs (missing, not a tile's size, bytes swapped)\n"
    "and the points whose sample is a void. One line per finding, as compilers write\n"
    "them (FILE:LINE: error: text), then a summary line per source. Nothing is\n"
    "written.\n"
    "\n"
    "options:\n"
    "  --tiles DIR  look at the tiles in DIR, as korvante would with that directory\n"
    "  --mode M     the run to check for: readdem (the menu's Enter, the default),\n"
    "               nodem (\"2\": no tiles) or tmp (\"t\": an LWM3 file)\n"
    "  --json       write the findings as one JSON document instead\n"
    "  -h, --help   show this text\n"
    "\n"
    "Lines are counted as korvante counts them; the output names are looked for in\n"
    "the working folder. Exit code 0 when no source has a finding, 1 when there are\n"
    "warnings only, 2 when a source has an error (the run would fail or give wrong\n"
    "heights), or for a wrong call.";

namespace {

// The tool's own places, should the program's code stop on the channels it opens.
constexpr korvante::Place kCheckOpen{0x7100, 0x0010};
constexpr korvante::Place kCheckDiscard{0x7100, 0x0020};
constexpr korvante::Place kCheckAtEnd{0x7100, 0x0030};
constexpr korvante::Place kCheckTile{0x7100, 0x0040};

// The most lines a finding about many points names.
constexpr std::size_t kLinesShown = 3;

// A piece of the program's code run as a run of its own, to its end, on this thread's
// channels: its files are closed however it ends. The console and the working folder are
// the process's and are left alone, so that several threads can check at once.
// A lack of memory is the check's own, and is kept apart in `result`.
template <class Code>
korvante::RunEnd RunProgramCode(CheckResult& result, Code&& code) {
  korvante::CloseAllChannelsQuietly();
  const korvante::RunEnd end = korvante::RunToEnd(std::forward<Code>(code));
  if (end.failure == korvante::Failure::OutOfMemory) result.out_of_memory = true;
  return end;
}

// Points that share one finding: how many, and the lines of the first few.
struct PointLines {
  std::uint64_t count = 0;
  std::vector<std::uint64_t> lines;
  void Add(std::uint64_t line) {
    if (count++ < kLinesShown) lines.push_back(line);
  }
  std::string Text(std::string_view one, std::string_view many) const {
    std::string text = std::to_string(count) + " " + std::string(count == 1 ? one : many);
    text += count == 1 ? ", line " : ", lines ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i != 0) text += ", ";
      text += std::to_string(lines[i]);
    }
    if (count > lines.size()) text += ", ...";
    return text;
  }
};

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The report the program would end its run with.
std::string ProgramEnd(const korvante::RunEnd& end) {
  if (end.failure == korvante::Failure::None) return "korvante ends its run (exit code " + std::to_string(end.exit_code) + ")";
  return "korvante ends its run with \"" + korvante::FailureLine(end.failure, end.place) + "\" (" +
         std::string(FailureMeaning(end.failure)) + ")";
}

// A polygon that the file ends in before its count is reached.
// The most points korvante's count of a polygon's points can reach.
constexpr double kPointsCountable = 9007199254740992.0;  // 2^53

std::string ShortPolygon(float announced, std::uint64_t taken) {
  return "the polygon's header announces " + korvante::TrimmedNumberText(announced) + " points, the file ends after " +
         std::to_string(taken) + ": korvante's run ends with \"" +
         std::string(korvante::FailureMessage(korvante::Failure::InputPastEnd)) + "\"";
}

class Checker {
 public:
  Checker(const std::string& source, const CheckOptions& options) : options_(options) { result_.source = source; }

  CheckResult Run() {
    if (!CheckName()) return Finish();
    // Nearly every source is plain for a NoDem run: the quick look tells it in one pass.
    if (options_.mode == CheckMode::NoDem && options_.quick_look && result_.findings.empty()) {
      if (const std::optional<PlainCounts> plain = options_.plain ? options_.plain : QuickLookAtFile(result_.source)) {
        result_.lines = plain->lines;
        result_.polygons = plain->polygons;
        result_.points = plain->points;
        CheckOutputNames();
        return Finish();
      }
    }
    const SourceBytes bytes = ScanSourceBytes(result_.source);
    if (!CheckBytes(bytes)) return Finish();
    CheckOutputNames();
    if (options_.mode == CheckMode::StartFromTmp) {
      CheckLwm3File();
    } else {
      CheckLwm2Source();
    }
    return Finish();
  }

 private:
  void Add(Severity severity, std::uint64_t line, std::string text) {
    result_.findings.push_back(Finding{severity, line, std::move(text)});
  }

  CheckResult Finish() {
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    for (const Finding& finding : result_.findings) {
      const CheckLevel level = finding.severity == Severity::Error ? CheckLevel::Errors : CheckLevel::Warnings;
      result_.level = std::max(result_.level, level);
    }
    return result_;
  }

  // The name as the dialogue checks it, typed in the source's own folder: at most eight
  // characters before the first ".", and a "." at all.
  bool CheckName() {
    const std::string& source = result_.source;
    const std::size_t slash = source.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    const korvante::Position dot = korvante::FindText(name, ".");
    const std::size_t before_dot =
        dot == 0 ? 0 : korvante::CharacterCount(std::string_view(name).substr(0, static_cast<std::size_t>(dot - 1)));
    if (dot == 0) {
      Add(Severity::Error, 0, "the name " + name + " has no extension: korvante's dialogue refuses it");
    } else if (before_dot > 8) {
      Add(Severity::Error, 0, "the name " + name + " has " + std::to_string(before_dot) +
                                  " characters before the dot: korvante's dialogue takes at most 8");
    }
    // Opened and closed as korvante's dialogue tries a name, with the reason kept.
    const korvante::platform::Opened opened = korvante::platform::OpenExisting(source);
    korvante::Failure failure = opened.failure;
    if (failure == korvante::Failure::None) failure = korvante::platform::Close(opened.handle);
    if (failure != korvante::Failure::None) {
      Add(Severity::Error, 0, "cannot be opened for reading: " + std::string(FailureMeaning(failure)));
      return false;
    }
    return true;
  }

  // What the bytes show before any line is read; false when nothing more is worth reading.
  bool CheckBytes(const SourceBytes& bytes) {
    if (!bytes.readable) {
      Add(Severity::Error, 0, "cannot be read");
      return false;
    }
    if (bytes.size == 0 || bytes.text_size == 0) {
      Add(Severity::Error, 0,
          bytes.size == 0 ? std::string("the file is empty: korvante writes an output without a polygon")
                          : "the file begins with a Ctrl-Z (korvante's end of a file): korvante reads nothing");
      return false;
    }
    if (bytes.png) {
      Add(Severity::Error, 0, "a PNG picture, not an assembler source");
      return false;
    }
    if (bytes.binary) {
      Add(Severity::Error, 0, "not a text file: " + std::to_string(bytes.control_bytes) + " of its first " +
                                  std::to_string(bytes.sniffed) + " bytes are control characters");
      return false;
    }
    if (bytes.lone_lf > 0) {
      const std::string ends = bytes.crlf == 0 && bytes.lone_cr == 0
                                   ? std::string("the lines end in LF alone")
                                   : Plural(bytes.lone_lf, "line ends in LF alone", "line ends are LF alone");
      Add(Severity::Error, bytes.first_lone_lf_line,
          ends + ", which korvante does not split on: the file has " + std::to_string(bytes.lf_lines) +
              " lines, korvante reads " + std::to_string(bytes.program_lines));
    }
    if (bytes.lone_cr > 0 && bytes.crlf > 0) {
      Add(Severity::Warning, bytes.first_lone_cr_line,
          Plural(bytes.lone_cr, "CR alone", "CRs alone") + " in CR LF text, where korvante ends a line too: " +
              "the file has " + std::to_string(bytes.crlf_lines) + " lines by CR LF, korvante reads " +
              std::to_string(bytes.program_lines));
    }
    if (bytes.nul > 0) {
      Add(Severity::Warning, bytes.first_nul_line,
          Plural(bytes.nul, "NUL byte", "NUL bytes") + ", which korvante drops: it reads the line on without them");
    }
    if (bytes.after_ctrl_z > 0) {
      Add(Severity::Error, bytes.ctrl_z_line,
          "a Ctrl-Z, which ends the file for korvante: the " + Plural(bytes.after_ctrl_z, "byte", "bytes") +
              " behind it are never read");
    }
    return true;
  }

  void CheckOutputNames() {
    std::string folder = options_.work_folder;
    if (!folder.empty()) folder = TileDirectoryPrefix(folder);
    for (int counter = 0; counter <= 98; ++counter) {
      const std::string suffix = counter == 0 ? std::string() : korvante::TrimmedNumberText(static_cast<float>(counter));
      if (!korvante::CanOpenForReading(folder + "OUTPUT" + suffix + ".ASM")) return;
    }
    Add(Severity::Error, 0,
        "OUTPUT.ASM to OUTPUT98.ASM all exist in " + (folder.empty() ? std::string("the working folder") : folder) +
            ": korvante writes nothing");
  }

  // --- an LWM2 source (the modes readdem and nodem) ---------------------------------

  // Where the walk over an LWM2 source stands, and what it has found on the way.
  struct Lwm2Walk {
    korvante::CellOrigin cell;
    bool read_dem = false;  // the points are placed in the cell
    bool sample = false;    // and sampled from the tiles
    const korvante::HeightSource* heights = nullptr;  // the open tiles, while they are sampled
    korvante::DrawArea area;
    std::uint64_t header_line = 0;  // of the polygon being read; 0 between polygons
    float announced = 0;
    std::uint64_t taken = 0;
    PointLines outside;
    PointLines voids;
    PointLines lwm3;
  };

  void CheckLwm2Source() {
    Lwm2Walk walk;
    walk.read_dem = options_.mode == CheckMode::ReadDem;
    const std::uint64_t cell_line = ScanCell(walk);
    const std::vector<NeededTile> tiles = NeededTiles(walk.cell);
    walk.sample = walk.read_dem && !options_.tiles.empty() && CheckTiles(tiles, cell_line);

    const korvante::RunEnd end = RunProgramCode(result_, [&] {
      korvante::HeightSource heights;
      if (walk.sample) heights = OpenTilesIn(walk.cell, tiles, options_.tiles, kCheckTile);
      walk.heights = &heights;
      korvante::OpenForInput(korvante::kChannelRead, result_.source, kCheckOpen);
      korvante::OpenDiscarding(korvante::kChannelWrite, kCheckDiscard);
      korvante::SourceLine line;
      korvante::PolygonHeader header;
      while (!korvante::AtEndOfFile(korvante::kChannelRead, kCheckAtEnd)) {
        const korvante::LineKind kind =
            korvante::ReadSourceLine(line, korvante::kChannelRead, korvante::kChannelWrite);
        if (kind == korvante::LineKind::WholeLineComment) continue;
        switch (korvante::ClassifyStatement(line.text)) {
          case korvante::StatementKind::DrawPolygons:
            korvante::ParseDrawPolygons(line.text, walk.area);
            break;
          case korvante::StatementKind::PolygonHeader:
            walk.header_line = korvante::LinesRead(korvante::kChannelRead);
            korvante::ParsePolygonHeader(line.text, header);
            CheckPolygon(header, walk);
            walk.header_line = 0;
            break;
          case korvante::StatementKind::FileHeader:
          case korvante::StatementKind::Other:
            if (korvante::FindKeyword(line.text, "lwmpoly3") != 0) walk.lwm3.Add(korvante::LinesRead(korvante::kChannelRead));
            break;
        }
        line.text.clear();
        line.pendingComment.clear();
      }
      walk.heights = nullptr;
    });
    walk.heights = nullptr;
    if (RunEnded(end)) {
      if (walk.header_line != 0 && end.failure == korvante::Failure::InputPastEnd) {
        Add(Severity::Error, walk.header_line, ShortPolygon(walk.announced, walk.taken));
      } else {
        Add(Severity::Error, korvante::LinesRead(korvante::kChannelRead), ProgramEnd(end));
      }
    }
    result_.lines = korvante::LinesRead(korvante::kChannelRead);
    if (result_.polygons == 0) {
      Add(Severity::Error, 0, "no LWM2 polygon (lwmpoly2 or lwmpoly2ex): korvante converts nothing");
    }
    if (walk.lwm3.count > 0) {
      Add(Severity::Warning, walk.lwm3.lines.front(),
          walk.lwm3.Text("LWM3 polygon already in the LWM2 source", "LWM3 polygons already in the LWM2 source") +
              ": passed through, without heights from the tiles");
    }
    if (walk.outside.count > 0) {
      Add(Severity::Warning, walk.outside.lines.front(),
          walk.outside.Text("point outside the cell", "points outside the cell") +
              ": their heights are read beyond the cell, held to its tiles");
    }
    if (walk.voids.count > 0) {
      Add(Severity::Error, walk.voids.lines.front(),
          walk.voids.Text("point on a void (-32768)", "points on voids (-32768)") +
              ": korvante takes a void as a height (fill the voids first: korvante-tiles fill-voids)");
    }
  }

  // The cell by korvante's cell scan; the line of its statement, 0 without one.
  std::uint64_t ScanCell(Lwm2Walk& walk) {
    std::uint64_t line = 0;
    const korvante::RunEnd end = RunProgramCode(result_, [&] {
      korvante::OpenForInput(korvante::kChannelRead, result_.source, kCheckOpen);
      korvante::ScanCellId(walk.cell, korvante::kChannelRead);
      line = korvante::LinesRead(korvante::kChannelRead);
    });
    if (RunEnded(end) && walk.read_dem) {
      Add(Severity::Error, korvante::LinesRead(korvante::kChannelRead), "the cell statement: " + ProgramEnd(end));
    }
    if (!NoCellFound(walk.cell)) return line;
    if (walk.read_dem) {
      Add(Severity::Error, 0,
          "no usable cell statement (lwmcellid): korvante takes the corner 0, 0 and reads the tiles of N00E000");
    }
    return 0;
  }

  // The points of one polygon, read by the program's own loop, each placed in the cell
  // and sampled as the first pass does.
  void CheckPolygon(const korvante::PolygonHeader& header, Lwm2Walk& walk) {
    walk.announced = header.PointCount;
    walk.taken = 0;
    CheckCount(header.PointCount, walk.header_line);
    ++result_.polygons;
    std::uint64_t swallowed = 0;  // the line of a polygon header read as a line of this polygon
    korvante::PointXY xy;
    korvante::ReadPolygonPoints(
        korvante::kChannelRead, korvante::kChannelWrite, header.PointCount, [&](korvante::PaddedLine text) {
          const std::uint64_t at = korvante::LinesRead(korvante::kChannelRead);
          if (!korvante::ParseIfPointStatement(text, xy)) {
            if (swallowed == 0 && korvante::FindKeyword(korvante::StatementPart(text), "lwmpoly") != 0) swallowed = at;
            return false;
          }
          ++walk.taken;
          ++result_.points;
          if (walk.read_dem) {
            const korvante::CellPlace place = korvante::PlaceInCell(xy, walk.area);
            if (!(place.Xpos >= 0 && place.Xpos <= 0.46875f && place.Ypos >= 0 && place.Ypos <= 0.3515625f)) {
              walk.outside.Add(at);
            }
          }
          if (walk.sample &&
              korvante::SampleHeight(*walk.heights, xy, walk.area) == static_cast<float>(kVoid)) {
            walk.voids.Add(at);
          }
          return true;
        });
    if (swallowed != 0) {
      Add(Severity::Error, walk.header_line,
          "the polygon's points end before its header's count: korvante reads the polygon header of line " +
              std::to_string(swallowed) + " as a line inside this polygon and drops it");
    }
  }

  // A count that is not a whole number from 1 up reads other than it says.
  void CheckCount(float count, std::uint64_t line) {
    const double wanted = static_cast<double>(count);
    // korvante counts the points taken in a double, which stops growing at 2^53: a count
    // beyond it is never reached. Below it, the count fits the whole number it is tested by.
    if (wanted > kPointsCountable) {
      Add(Severity::Warning, line,
          "the polygon's header announces " + korvante::TrimmedNumberText(count) +
              " points, more than any polygon can hold: korvante reads every line behind it as its points, "
              "to the end of the file");
      return;
    }
    if (wanted >= 1 && wanted == static_cast<double>(static_cast<std::int64_t>(wanted))) return;
    // The points are read while fewer are taken than the count, and one line at least.
    const std::string read = wanted >= 1 ? std::to_string(static_cast<std::int64_t>(wanted) + 1) + " points"
                                         : std::string("only the line behind it");
    Add(Severity::Warning, line,
        "the polygon's header announces " + korvante::TrimmedNumberText(count) +
            " points, not a whole number from 1 up: korvante reads " + read);
  }

  // Each tile the cell needs, in the order korvante tests them; true when all are
  // there and tiles, so that the points can be sampled.
  bool CheckTiles(const std::vector<NeededTile>& tiles, std::uint64_t line) {
    const std::string prefix = TileDirectoryPrefix(options_.tiles);
    bool usable = true;
    for (const NeededTile& tile : tiles) {
      const std::string what = "DEM" + std::to_string(tile.number) + " " + tile.name;
      const TileLook look = LookForTile(prefix + tile.name);
      if (!look.found) {
        Add(Severity::Error, line,
            what + " is missing in " + options_.tiles +
                (tile.number == 1 ? ": korvante asks for the tile directory" : ": korvante ends its run"));
        usable = false;
      } else if (!look.sized()) {
        Add(Severity::Error, line, what + " in " + options_.tiles + " is " + TileLookText(look) + ": korvante refuses it");
        usable = false;
      } else if (look.swapped) {
        Add(Severity::Error, line, what + " in " + options_.tiles + ": its " + std::string(kSwappedAdvice));
        usable = false;  // its samples say nothing of voids
      } else {
        result_.tiles_found.push_back(what);
      }
    }
    return usable;
  }

  // --- an LWM3 file (the mode tmp) -----------------------------------------------------

  void CheckLwm3File() {
    // The t mode reads the file twice: for its height range, then in the final pass.
    const korvante::RunEnd scan_end = RunProgramCode(result_, [&] {
      korvante::OpenForInput(korvante::kChannelRead, result_.source, kCheckOpen);
      korvante::HeightRange range;
      korvante::ScanHeightRange(korvante::kChannelRead, range);
    });
    if (RunEnded(scan_end)) {
      Add(Severity::Error, korvante::LinesRead(korvante::kChannelRead), ProgramEnd(scan_end));
      return;
    }
    PointLines lwm2;
    std::uint64_t header_line = 0;
    float announced = 0;
    korvante::PointBuffer buffer;
    const korvante::RunEnd end = RunProgramCode(result_, [&] {
      korvante::OpenForInput(korvante::kChannelRead, result_.source, kCheckOpen);
      korvante::OpenDiscarding(korvante::kChannelWrite, kCheckDiscard);
      korvante::Lwm3Walk walk;
      const auto other = [&](korvante::SourceLine& line) {
        if (korvante::ClassifyStatement(line.text) == korvante::StatementKind::PolygonHeader) {
          lwm2.Add(korvante::LinesRead(korvante::kChannelRead));
        }
        line.text.clear();
        line.pendingComment.clear();
      };
      while (korvante::ReadToPolygon3(korvante::kChannelRead, korvante::kChannelWrite, kCheckAtEnd, walk,
                                      other)) {
        header_line = korvante::LinesRead(korvante::kChannelRead);
        announced = walk.header.PointCount;
        CheckCount(walk.header.PointCount, header_line);
        buffer.clear();
        korvante::ReadPolygon3Points(korvante::kChannelRead, walk.header, buffer);
        ++result_.polygons;
        result_.points += buffer.size();
        header_line = 0;
        walk.line.text.clear();
        walk.line.pendingComment.clear();
      }
    });
    if (RunEnded(end)) {
      if (header_line != 0 && end.failure == korvante::Failure::InputPastEnd) {
        Add(Severity::Error, header_line, ShortPolygon(announced, buffer.size()));
      } else {
        Add(Severity::Error, korvante::LinesRead(korvante::kChannelRead), ProgramEnd(end));
      }
    }
    result_.lines = korvante::LinesRead(korvante::kChannelRead);
    if (result_.polygons == 0) {
      Add(Severity::Error, 0, "no LWM3 polygon (lwmpoly3): the t mode converts nothing");
    }
    if (lwm2.count > 0) {
      Add(Severity::Warning, lwm2.lines.front(),
          lwm2.Text("LWM2 polygon in an LWM3 file", "LWM2 polygons in an LWM3 file") +
              ": the t mode passes them through unconverted");
    }
  }

  const CheckOptions& options_;
  CheckResult result_;
};

std::string LevelWord(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

// A JSON string: the bytes as they are, but for the quote, the backslash and control
// characters.
std::string JsonText(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 0xF];
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace

CheckResult CheckSource(const std::string& source, const CheckOptions& options) {
  return Checker(source, options).Run();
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

std::string ResultsJson(const std::vector<CheckResult>& results) {
  static constexpr std::string_view kLevels[] = {"clean", "warnings", "errors"};
  std::string json = "{\"exit_code\": " + std::to_string(static_cast<int>(WorstLevel(results))) + ", \"sources\": [";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const CheckResult& result = results[i];
    json += i == 0 ? "\n" : ",\n";
    json += "  {\"source\": " + JsonText(result.source) + ", \"level\": \"" +
            std::string(kLevels[static_cast<int>(result.level)]) + "\", \"lines\": " + std::to_string(result.lines) +
            ", \"polygons\": " + std::to_string(result.polygons) + ", \"points\": " + std::to_string(result.points) +
            ", \"tiles_found\": [";
    for (std::size_t k = 0; k < result.tiles_found.size(); ++k) {
      if (k != 0) json += ", ";
      json += JsonText(result.tiles_found[k]);
    }
    json += "], \"findings\": [";
    for (std::size_t k = 0; k < result.findings.size(); ++k) {
      const Finding& finding = result.findings[k];
      json += k == 0 ? "\n" : ",\n";
      json += "    {\"line\": " + std::to_string(finding.line) + ", \"severity\": \"" + LevelWord(finding.severity) +
              "\", \"text\": " + JsonText(finding.text) + "}";
    }
    json += result.findings.empty() ? "]}" : "\n  ]}";
  }
  return json + (results.empty() ? "]}" : "\n]}");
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
  return static_cast<int>(WorstLevel(results));
}

}  // namespace korvante::tiles
