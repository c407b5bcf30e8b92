// The console words that tell how a run ended. The tile tool's batch reads a cell's
// console for them, so the program that writes them and the batch that reads them both
// take them from here; a change of wording is then a change of both.
#pragma once

#include <string_view>

namespace korvante {

// The last line of a run that wrote its output; the output's name follows.
inline constexpr std::string_view kClosingLead = "           OUTPUT is to file  :";
// A tile that is not there or not a tile: the lead, the tile's name, then a tail.
inline constexpr std::string_view kTileLead = "   File  - ";
inline constexpr std::string_view kTileNotFoundTail = " - not found !!!";
// The answer to the directory question taken; the directory follows in quotes.
inline constexpr std::string_view kTileFolderTaken = "asuming BSQ-files are in directory: ";
// Every output name exists: the run ends before it writes anything.
inline constexpr std::string_view kNamesTaken = "OUTPUT.ASM to OUTPUT98.ASM all exist - nothing written !!!";
// The error report's line is read by its place words, kReportPlaceWords in failure/failure.h.

}  // namespace korvante
