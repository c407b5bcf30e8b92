// The only arguments the program answers: --help and --version, each given alone. Every
// other command line is ignored, and the program asks, as it always has.
#include "run/run.h"

#ifndef KORVANTE_VERSION
#error "the build names the version (KORVANTE_VERSION)"
#endif

namespace korvante {
namespace {

// One entry is one output line, handed on in array order, so a new line of help needs no change
// elsewhere. The file names, answers and exit codes are spelled out by hand here; nothing ties
// them to the code that acts on them, so a change there has to be repeated here.
constexpr std::string_view kUsage[] = {
    "usage: korvante              the program asks for all it needs",
    "       korvante --help       this text",
    "       korvante --version    the program's version",
    "",
    "KORVANTE turns the LWM2 polygons of a land/water-mask source (.ASM) into LWM3",
    "polygons whose points carry heights 0..255, read from SRTM-3 tiles named like",
    "N47E011B.DEM (korvante-tiles makes them from public .hgt files).",
    "",
    "It asks for the mode (Enter: heights from the tiles, 2: every height 0, t: again",
    "from the TEMP1.TMP of an earlier run, n: nothing), for the source's name (8+3, as",
    "on DOS) and, when the first tile is not in C:\\mapdata\\DEMs\\ (/mapdata/DEMs/ on",
    "Linux and macOS), for the folder that holds the tiles.",
    "",
    "It writes TEMP1.TMP (anew on every run that reads a source; a t run reads the",
    "file it is given and leaves TEMP1.TMP as it is) and OUTPUT.ASM, or the first",
    "free name of OUTPUT1.ASM to OUTPUT98.ASM, in the working folder; no other file",
    "is changed.",
    "",
    "Exit codes: 0 a normal end (the answer n included), 1 a neighbour tile missing,",
    "a tile of the wrong length or no output name free, 255 after an error report.",
    "",
    "The guide, guide.md: beside korvante.exe in the Windows zip, in",
    "/usr/share/doc/korvante/ from the Debian package, in share/doc/korvante/ after",
    "cmake --install, and in docs/ of the sources.",
};

}  // namespace

// True means the command line was answered and exit_code is set; on false exit_code is left as it
// was and nothing has been started. The match is exact and args must not hold the program's own
// name: {"--help"} is answered, while {}, {"--HELP"} and {"--help", "--version"} give false.
bool AnswerCommandLine(const std::vector<std::string_view>& args, int& exit_code) {
  if (args.size() != 1 || (args[0] != "--help" && args[0] != "--version")) return false;
  StartRun();
  if (args[0] == "--version") {
    // The two literals are joined at compile time, so KORVANTE_VERSION has to be defined as a
    // quoted string.
    ConsoleLine("korvante " KORVANTE_VERSION);
  } else {
    for (std::string_view line : kUsage) ConsoleLine(line);
  }
  EndConsole();
  exit_code = kExitNormal;
  return true;
}

}  // namespace korvante
