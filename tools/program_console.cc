// The program's console set aside while its code runs, and the end of such a run
// turned into the tool's failure line.
#include "program_console.h"

#include <array>

#include "failure/failure.h"
#include "tool.h"

namespace korvante::tiles {

namespace {

// What each of the program's failure messages means for a source or a tile.
constexpr std::array<std::string_view, 15> kReadings = {
    "",
    "a statement that the program cannot cut into pieces",
    "a number too large for the program",
    "the file ends inside a polygon: fewer points than its header announces",
    "no such file",
    "no such directory",
    "not a valid file name",
    "the file is already open",
    "the disk is full",
    "access refused",
    "the path or file cannot be reached, or is a directory",
    "the drive is not ready",
    "a device error while reading",
    "too many open files",
    "out of memory",
};
static_assert(kReadings.size() == korvante::kFailureMessages.size(),
              "every failure message has its reading");

}  // namespace

ProgramConsole::ProgramConsole() {
  // What the tool itself has buffered must reach the real output first.
  std::fflush(stdout);
  kept_ = std::tmpfile();
  if (kept_ == nullptr) Failed("cannot create a scratch file for the program's console");
  saved_ = host::SaveOutput();
  if (saved_ < 0 || !host::MoveOutputTo(kept_)) {
    if (saved_ >= 0) host::DropSaved(saved_);
    saved_ = -1;
    std::fclose(kept_);
    Failed("cannot set the program's console aside");
  }
  korvante::StartRun();
}

ProgramConsole::~ProgramConsole() { Finish(); }

std::string ProgramConsole::Finish() {
  std::string text;
  if (saved_ < 0) return text;
  host::RestoreOutput(saved_);
  saved_ = -1;
  std::rewind(kept_);
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, kept_)) > 0) text.append(buffer, got);
  std::fclose(kept_);
  kept_ = nullptr;
  return text;
}

void FailedInProgram(std::string_view what, const korvante::RunEnd& end, ProgramConsole& console) {
  const std::string text = console.Finish();
  // The report is a line break, then "<message> in Modul KORVANTE an Adresse SSSS:OOOO".
  constexpr std::string_view kModule = " in Modul KORVANTE an Adresse ";
  const std::size_t module = text.find(kModule);
  if (module != std::string::npos) {
    const std::size_t start = text.rfind('\n', module) + 1;  // npos + 1 is 0
    const std::string_view message(text.data() + start, module - start);
    std::size_t stop = text.find('\n', module);
    // On Windows the program ends its console lines with CR LF.
    if (stop != std::string::npos && stop > module && text[stop - 1] == '\r') --stop;
    std::string line = std::string(what) + ": " + text.substr(start, stop - start);
    for (std::size_t i = 1; i < korvante::kFailureMessages.size(); ++i) {
      if (korvante::kFailureMessages[i] == message) line += " (" + std::string(kReadings[i]) + ")";
    }
    Failed(line);
  }
  Failed(std::string(what) + ": the program's code ended the run with exit code " +
         std::to_string(end.exit_code));
}

}  // namespace korvante::tiles
