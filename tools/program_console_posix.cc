// The program's console kept aside on POSIX: standard output is duplicated onto a
// scratch file and put back afterwards.
#include <unistd.h>

#include "program_console.h"
#include "tool.h"

namespace korvante::tiles {

ProgramConsole::ProgramConsole() {
  // What the tool itself has buffered must reach the real output first.
  std::fflush(stdout);
  kept_ = std::tmpfile();
  if (kept_ == nullptr) Failed("cannot create a scratch file for the program's console");
  saved_ = ::dup(STDOUT_FILENO);
  if (saved_ < 0 || ::dup2(::fileno(kept_), STDOUT_FILENO) < 0) {
    if (saved_ >= 0) ::close(saved_);
    std::fclose(kept_);
    Failed("cannot set the program's console aside");
  }
  korvante::StartRun();
}

ProgramConsole::~ProgramConsole() { Finish(); }

std::string ProgramConsole::Finish() {
  std::string text;
  if (saved_ < 0) return text;
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
  std::rewind(kept_);
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, kept_)) > 0) text.append(buffer, got);
  std::fclose(kept_);
  kept_ = nullptr;
  return text;
}

}  // namespace korvante::tiles
