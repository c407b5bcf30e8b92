// The check's quick look against the whole check, on the same source: a check in nodem
// mode tells the same with the look as without it; a source the look takes is one the
// whole check finds nothing in, with the same counts; and the look takes the same
// sources whichever pieces their bytes come in.
//
// Input: the source's bytes; the first byte also sets the size of the pieces.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "check/check.h"
#include "check/quick_look.h"
#include "fuzz_support.h"

namespace korvante::fuzz {
namespace {

using tiles::CheckMode;
using tiles::CheckOptions;
using tiles::CheckResult;
using tiles::PlainCounts;
using tiles::QuickLook;

std::string Told(const CheckResult& result) {
  std::string text = tiles::SummaryLine(result) + "\n";
  for (const tiles::Finding& finding : result.findings) text += tiles::FindingLine(result.source, finding) + "\n";
  return text;
}

bool SameCounts(const PlainCounts& a, std::uint64_t lines, std::uint64_t polygons, std::uint64_t points) {
  return a.lines == lines && a.polygons == polygons && a.points == points;
}

void LookAt(const std::string& bytes, std::size_t piece) {
  const std::string name = ScratchDir() + "/Q.ASM";
  WriteFile(name, bytes);
  CheckOptions quick;
  quick.mode = CheckMode::NoDem;
  quick.work_folder = ScratchDir();
  CheckOptions whole = quick;
  whole.quick_look = false;
  const CheckResult told = tiles::CheckSource(name, whole);
  const CheckResult looked = tiles::CheckSource(name, quick);
  Check(Told(looked) == Told(told), "the check tells with its quick look:\n" + Told(looked) + "and without it:\n" + Told(told));

  const std::optional<PlainCounts> plain = tiles::QuickLookAtFile(name);
  if (plain) {
    Check(told.level == tiles::CheckLevel::Clean, "the quick look took a source with findings:\n" + Told(told));
    Check(SameCounts(*plain, told.lines, told.polygons, told.points), "the quick look counts otherwise:\n" + Told(told));
  }
  QuickLook look;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t count = std::min(piece, bytes.size() - at);
    std::copy_n(bytes.data() + at, count, look.Room().data());
    look.Took(count);
  }
  const std::optional<PlainCounts> pieces = look.End();
  Check(pieces.has_value() == plain.has_value(), "the quick look takes the source in pieces of " +
                                                     std::to_string(piece) + " otherwise than in one block");
  if (pieces && plain) {
    Check(SameCounts(*pieces, plain->lines, plain->polygons, plain->points), "the quick look counts pieces otherwise");
  }
}

}  // namespace
}  // namespace korvante::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (korvante::fuzz::QuietConsole(), true);
  (void)quiet;
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 67;
  korvante::fuzz::LookAt(std::string(reinterpret_cast<const char*>(data), size), piece);
  return 0;
}
