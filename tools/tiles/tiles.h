// The subcommands that make and read tiles: convert, synth, info, fill-voids and needs.
#pragma once

#include <string_view>

#include "common/tool.h"

namespace korvante::tiles {

// Each takes the arguments after its name and returns the exit code.
int RunConvert(Args args, Console& console);
int RunSynth(Args args, Console& console);
int RunInfo(Args args, Console& console);
int RunFillVoids(Args args, Console& console);
int RunNeeds(Args args, Console& console);
extern const std::string_view kConvertHelp;
extern const std::string_view kSynthHelp;
extern const std::string_view kInfoHelp;
extern const std::string_view kFillVoidsHelp;
extern const std::string_view kNeedsHelp;

}  // namespace korvante::tiles
