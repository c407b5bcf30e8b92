// Standard output moved and put back on POSIX.
#include <unistd.h>

#include "program_console.h"

namespace korvante::tiles::host {

int SaveOutput() { return ::dup(STDOUT_FILENO); }

bool MoveOutputTo(std::FILE* file) { return ::dup2(::fileno(file), STDOUT_FILENO) >= 0; }

void RestoreOutput(int saved) {
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

void DropSaved(int saved) { ::close(saved); }

}  // namespace korvante::tiles::host
