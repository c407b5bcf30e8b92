// The LWM3 polygon block, as both passes write it.
#include "output/output.h"

#include <bit>
#include <cstring>

namespace korvante {
namespace {

void WriteHeaderLine(const PolygonHeader& header, const HeightRange& range, Channel output, Place place) {
  char min_z[kNumberTextMax];
  char max_z[kNumberTextMax];
  const std::string_view min_text(min_z, static_cast<std::size_t>(NumberTextInto(range.MinZ, min_z)));
  const std::string_view max_text(max_z, static_cast<std::size_t>(NumberTextInto(range.MaxZ, max_z)));
  WriteTextLineParts(output, {header.Poly3Header, ", ", min_text, ", 0,", max_text, ", 0"}, place);
}

// The 8 bytes of `word` at `out`, the lowest first.
void PutWord(std::uint64_t word, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, 8);
  } else {
    for (int i = 0; i < 8; ++i, word >>= 8) out[i] = static_cast<char>(word & 0xFF);
  }
}

// `lead` and then the number text of x at `out`, from the digits kept where there are
// some. The last byte of `lead` is the blank that begins kept digits' text, so that each
// is one store; up to kNumberTextMax bytes behind the rest of `lead` are written. Gives
// the length of both.
template <std::size_t N>
std::size_t PutField(const char (&lead)[N], float x, DigitText kept, char* out) {
  constexpr std::size_t kLead = N - 2;
  std::memcpy(out, lead, N - 1);
  if (kept.length() == 0) return kLead + static_cast<std::size_t>(NumberTextInto(x, out + kLead));
  PutWord(kept.word, out + kLead + 1);
  return kLead + kept.length();
}

void WritePointLine(const PointEntry& point, Channel output, Place place) {
  // Made where it is written: this is the line written most often, twice for every point.
  constexpr std::size_t kMax = 17 + 2 * 3 + 3 * kNumberTextMax;
  char* const line = LineSpace(output, kMax, place);
  std::size_t n = PutField("      LWMPoint3   ", point.x, point.x_text, line);
  n += PutField(",   ", point.y, point.y_text, line + n);
  n += PutField(",   ", point.height, DigitText{}, line + n);
  EndLine(output, n, place);
}

}  // namespace

void WritePolygonBlock(const PolygonHeader& header, const PointBuffer& points,
                       const HeightRange& range, SourceLine& line, Channel output, Place place) {
  WriteHeaderLine(header, range, output, place);
  WriteTextLine(output, " ", place);
  for (const PointEntry& point : points) WritePointLine(point, output, place);
  WriteTextLine(output, " ", place);
  // The comments of the header line and of the lines inside the polygon end here.
  line.text.clear();
  line.pendingComment.clear();
}

}  // namespace korvante
