// The tile tool's dispatch: picks the subcommand by name, shows help, and turns every
// ToolError into one line on stderr and an exit code.
#include "cli/cli.h"

#include <array>
#include <exception>
#include <new>
#include <string>

#include "batch/batch.h"
#include "check/check.h"
#include "common/tool.h"
#include "gis/gis.h"
#include "picture/picture.h"
#include "tiles/tiles.h"

#ifndef KORVANTE_VERSION
#error "the build names the version (KORVANTE_VERSION)"
#endif

namespace korvante::tiles {

namespace {

// One row of the table that dispatch, lookup and the tool's help all read. The help is held by
// address, so building the table doesn't depend on the view it points to being initialised first.
struct Subcommand {
  std::string_view name;
  std::string_view summary;
  const std::string_view* help;
  // Gets the arguments behind the subcommand's name and returns the exit code; a ToolError it
  // throws is reported by RunTiles.
  int (*run)(Args args, Console& console);
};

// A new subcommand is one row here, one .cc file and its two declarations in its subsystem's header.
const std::array<Subcommand, 10> kSubcommands = {{
    {"convert", "turn public SRTM .hgt tiles into NxxEyyyB.DEM tiles", &kConvertHelp, RunConvert},
    {"info", "show a tile's size, area, height range, voids and corners", &kInfoHelp, RunInfo},
    {"fill-voids", "write a copy of a tile with its voids filled from their neighbours", &kFillVoidsHelp,
     RunFillVoids},
    {"check", "tell what would make a run of korvante fail or go wrong on a source", &kCheckHelp, RunCheck},
    {"needs", "name the tiles a source's cell needs, and whether they are there", &kNeedsHelp, RunNeeds},
    {"preview", "draw tiles (and a source's points) as a PNG picture", &kPreviewHelp, RunPreview},
    {"synth", "write a synthetic tile (for tests and demonstrations)", &kSynthHelp, RunSynth},
    {"georef", "write the .hdr and .prj files that let GIS tools open a tile", &kGeorefHelp, RunGeoref},
    {"export", "write the polygons of sources, outputs or a batch's cells as GeoJSON", &kExportHelp,
     RunExport},
    {"batch", "convert many sources with korvante, several at a time, with a record", &kBatchHelp, RunBatch},
}};

std::string ToolHelp() {
  std::string text =
      "usage: korvante-tiles <subcommand> [options]\n"
      "\n"
      "Prepares the elevation tiles that korvante reads: headerless files of\n"
      "1201 x 1201 signed 16-bit samples, low byte first, row 0 north, named\n"
      "like N47E011B.DEM.\n"
      "\n"
      "subcommands:\n";
  // The list comes from the table, in its order, so a new row shows up here by itself.
  for (const Subcommand& subcommand : kSubcommands) {
    text += "  ";
    text += subcommand.name;
    // Pads names to a column of 12: "info" gets 8 blanks, "fill-voids" gets 2. A name must stay
    // shorter than that to keep a gap; beyond 12 characters the unsigned subtraction would wrap to
    // a huge count.
    text.append(12 - subcommand.name.size(), ' ');
    text += subcommand.summary;
    text += '\n';
  }
  text +=
      "\n"
      "'korvante-tiles <subcommand> --help' describes a subcommand;\n"
      "'korvante-tiles --version' gives the tool's version.\n"
      "On Windows the tool expands * and ? in file names itself, in the last part\n"
      "of a name only (cells\\*.ASM, not c*\\A.ASM), sorted by name; a pattern that\n"
      "matches nothing is a wrong call.\n"
      "Exit codes: 0 done, 1 a failure, 2 a wrong call.";
  return text;
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// True when the arguments ask for help before any "--".
bool AsksForHelp(Args args) {
  for (std::string_view arg : args) {
    // Arguments behind "--" are left to the subcommand, so "check -- -h" runs check with "-h"
    // instead of showing help.
    if (arg == "--") return false;
    if (IsHelp(arg)) return true;
  }
  return false;
}

// Matches the whole name, case included; the result points into the static table, and is null for
// an unknown name.
const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& subcommand : kSubcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

}  // namespace

int RunTiles(Args args, Console& console) {
  // Both stand outside the try so that the handlers can read them; they speak for the whole tool
  // until a subcommand is found, then for that one.
  std::string prefix = std::string(kToolName) + ": ";
  std::string hint = "see 'korvante-tiles --help'";
  try {
    // The code relies on UsageError not returning: args[0] is read right after this, and the
    // subcommand pointer is used after its null test.
    if (args.empty()) UsageError("no subcommand given");
    if (IsHelp(args[0])) {
      console.Out(ToolHelp());
      return kExitOk;
    }
    if (args[0] == "--version") {
      if (args.size() > 1) UsageError("--version takes nothing more");
      // KORVANTE_VERSION has to be a string literal, as it is joined to the blank before it at
      // compile time.
      console.Out(std::string(kToolName) + " " KORVANTE_VERSION);
      return kExitOk;
    }
    const Subcommand* subcommand = FindSubcommand(args[0]);
    if (subcommand == nullptr) UsageError("unknown subcommand '" + std::string(args[0]) + "'");
    prefix = std::string(kToolName) + " " + std::string(subcommand->name) + ": ";
    hint = "see 'korvante-tiles " + std::string(subcommand->name) + " --help'";
    Args rest = args.subspan(1);
    // Asked before the subcommand runs, so help appears even when its other arguments are wrong.
    if (AsksForHelp(rest)) {
      console.Out(*subcommand->help);
      return kExitOk;
    }
    return subcommand->run(rest, console);
  } catch (const ToolError& error) {
    std::string line = prefix + error.message;
    // Only a wrong call gets the hint: "info" with a bad option points to 'korvante-tiles info
    // --help', while a plain failure shows its message alone.
    if (error.code == kExitUsage) line += " (" + hint + ")";
    console.Err(line);
    return error.code;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler must come before the general one to
    // be reached.
    console.Err(prefix + "out of memory");
    return kExitFailed;
  } catch (const std::exception& error) {
    // Only running out of memory or a library fault gets here; still one line and exit 1.
    console.Err(prefix + error.what());
    return kExitFailed;
  }
}

}  // namespace korvante::tiles
