// The tool as a whole: its subcommands by name, and its help.
#pragma once

#include "common/tool.h"

namespace korvante::tiles {

// Runs the whole tool on its arguments (without the program name); returns the exit code.
int RunTiles(Args args, Console& console);

// export: of the files given, or with --batch of a batch's done cells, whose records the
// batch's code reads (gis lies below it). Returns the exit code.
int RunExport(Args args, Console& console);

}  // namespace korvante::tiles
