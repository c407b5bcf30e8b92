// The whole check's own parts: one check of one source, and the checks it is made of,
// each adding its findings in the order the source is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check.h"
#include "check/source_bytes.h"
#include "program/program.h"

namespace korvante::tiles {

// One check of one source: what it was asked, and what it has found so far.
struct CheckRun {
  const CheckOptions& options;
  CheckResult result;
};

// The tool's own places, should the program's code stop on the channels it opens.
inline constexpr korvante::Place kCheckOpen{0x7100, 0x0010};
inline constexpr korvante::Place kCheckDiscard{0x7100, 0x0020};
inline constexpr korvante::Place kCheckAtEnd{0x7100, 0x0030};
inline constexpr korvante::Place kCheckTile{0x7100, 0x0040};

// Adds a finding of `kind`, with the kind's severity.
void Add(CheckRun& run, FindingKind kind, std::uint64_t line, std::string text,
         korvante::Failure failure = korvante::Failure::None);

// RunProgramCode for the check: a lack of memory is the check's own, and is kept apart
// in the result.
template <class Code>
korvante::RunEnd RunCheckCode(CheckRun& run, Code&& code) {
  const korvante::RunEnd end = RunProgramCode(std::forward<Code>(code));
  if (end.failure == korvante::Failure::OutOfMemory) run.result.out_of_memory = true;
  return end;
}

// Points that share one finding: how many, and the lines of the first few.
struct PointLines {
  std::uint64_t count = 0;
  std::vector<std::uint64_t> lines;
  void Add(std::uint64_t line);
  // "2 points outside the cell, lines 6, 8", `one` or `many` after the count.
  std::string Text(std::string_view one, std::string_view many) const;
};

// "1 line", "2 lines".
std::string Plural(std::uint64_t count, std::string_view one, std::string_view many);
// The report the program would end its run with.
std::string ProgramEnd(const korvante::RunEnd& end);
// A polygon that the file ends in before its count is reached.
std::string ShortPolygon(float announced, std::uint64_t taken);
// A count that is not a whole number from 1 up reads other than it says.
void CheckCount(CheckRun& run, float count, std::uint64_t line);

// The name as korvante's dialogue checks it, and whether it opens; false when it does not.
bool CheckName(CheckRun& run);
// Whether the source opens as korvante's dialogue opens it; false, with the system's
// reason, when it does not.
bool CheckOpens(CheckRun& run);
// What the bytes show before any line is read; false when nothing more is worth reading.
bool CheckBytes(CheckRun& run, const SourceBytes& bytes);
// Whether korvante would find a free output name in the folder it writes in.
void CheckOutputNames(CheckRun& run);
// An LWM2 source, as the modes readdem and nodem read it.
void CheckLwm2Source(CheckRun& run);
// An LWM3 file, as the mode tmp reads it.
void CheckLwm3File(CheckRun& run);

}  // namespace korvante::tiles
