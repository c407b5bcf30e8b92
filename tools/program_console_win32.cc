// Standard output moved and put back on Windows: the C runtime's descriptor 1, whose
// _dup2 also moves the process's standard output handle.
#include <io.h>

#include "program_console.h"

namespace korvante::tiles::host {

namespace {
constexpr int kStdout = 1;
}  // namespace

int SaveOutput() { return ::_dup(kStdout); }

bool MoveOutputTo(std::FILE* file) { return ::_dup2(::_fileno(file), kStdout) >= 0; }

void RestoreOutput(int saved) {
  ::_dup2(saved, kStdout);
  ::_close(saved);
}

void DropSaved(int saved) { ::_close(saved); }

}  // namespace korvante::tiles::host
