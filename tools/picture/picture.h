// The pictures of tiles and cells: preview, on the PNG writer and the shaded relief.
#pragma once

#include <string_view>

#include "common/tool.h"

namespace korvante::tiles {

// Takes the arguments after its name and returns the exit code.
int RunPreview(Args args, Console& console);
extern const std::string_view kPreviewHelp;

}  // namespace korvante::tiles
