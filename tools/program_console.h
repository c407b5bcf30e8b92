// Runs pieces of korvante's own code inside the tool. The program writes its console
// text (the error report among it) to standard output; while a piece runs, that text is
// kept aside, so that a failure becomes the tool's one line on stderr.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvante::tiles {

// Standard output moved into a scratch file for as long as this lives. Starting it
// also starts a new program run (korvante::StartRun), which then sees no terminal: the
// error report does not wait for a key.
class ProgramConsole {
 public:
  ProgramConsole();
  ~ProgramConsole();
  ProgramConsole(const ProgramConsole&) = delete;
  ProgramConsole& operator=(const ProgramConsole&) = delete;

  // Everything the program wrote so far; standard output is back where it was.
  std::string Finish();

 private:
  std::FILE* kept_ = nullptr;
  int saved_ = -1;
};

// The host's part (program_console_posix.cc or _win32.cc): standard output saved,
// moved onto a file, and put back.
namespace host {
int SaveOutput();  // a copy of standard output, or -1
bool MoveOutputTo(std::FILE* file);
void RestoreOutput(int saved);
void DropSaved(int saved);
}  // namespace host

// Failed() for a run of the program's code that ended: `what` (a file name) and the
// error report's message, with a short English reading of it.
[[noreturn]] void FailedInProgram(std::string_view what, const korvante::RunEnd& end,
                                  ProgramConsole& console);

}  // namespace korvante::tiles
