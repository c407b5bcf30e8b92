// The dialogue of the start: banner, menu and the name of the source file.
#include "run/run.h"

namespace korvante {
namespace {

constexpr std::string_view kBanner[] = {
    "",
    "                         KORVANTE",
    "                         09.09.2005",
    "",
    "    Translates LWM2-Polys  to LWM3-Polys - reads the altitude",
    "    for the LWMPoint3-Points from  SRTM-3-MICRODEM-BSQ-Files  ",
    "            ",
    "   ",
    "",
    "     output is to  File  OUTPUT.ASM or OUTPUTx.ASM",
    "     =======                      ==========",
    "",
    "      Mail to:   korvante@example.org",
    "   look for new versions at:   https://example.org/korvante",
    "",
    "",
    "Start with LWM2 file, read HIGHT from BSQ-DEM-file (return)",
    "Start with LWM2 file, do not read from BSQ-DEM-file (2)",
    "Start with LWM3-TMP file (t)",
    "Nothing at All (n)",
};

constexpr std::string_view kTooLong = "file name to long, use DOS convention  8+3  !!!";

void Complain(std::string_view message) {
  ConsoleLine("");
  ConsoleLine(message);
  Pause();
  ConsoleLine("");
}

}  // namespace

void ShowBanner() {
  ClearScreen();
  for (std::string_view line : kBanner) ConsoleLine(line);
}

RunMode ChooseRunMode() {
  const Text first = LeftPart(LowerCase(AskText("Select  ")), 1, places::kUnplaced);
  if (first == "n") StopRun(kExitNormal);
  if (first == "t") return RunMode::StartFromTmp;
  if (first == "2") return RunMode::NoDem;
  return RunMode::ReadDem;
}

void Pause() { AskText(""); }

Text OpenSourceFile() {
  ClearScreen();
  for (;;) {
    ConsoleText("Name of the LWM-File ");
    const Text name = AskText(" ");
    // Only the first "." and, without one, the whole length are checked: a drive or a
    // directory counts toward the eight characters, the extension is not limited.
    const Position dot = FindText(name, ".");
    if (dot == 0) {
      Complain("file name extention missing !!!");
      if (CharacterCount(name) > 8) Complain(kTooLong);
      continue;
    }
    if (CharacterCount(std::string_view(name).substr(0, static_cast<std::size_t>(dot - 1))) > 8) {
      Complain(kTooLong);
      continue;
    }
    // The run goes on with the name the file was found by; the console shows the answer.
    const Text file = FileNameOfAnswer(name);
    if (TryOpenForInput(kChannelRead, file)) return file;
    Complain("File - " + name + " - not found!!");
  }
}

}  // namespace korvante
