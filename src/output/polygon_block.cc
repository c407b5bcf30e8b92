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

// The number text of x at `out`, from the digits kept where there are some; up to
// kNumberTextMax bytes are written, and its length is returned.
std::size_t PutNumber(float x, DigitText kept, char* out) {
  if (kept.length() == 0) return static_cast<std::size_t>(NumberTextInto(x, out));
  out[0] = ' ';
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out + 1, &kept.word, 8);
  } else {
    for (int i = 1; i <= 8; ++i, kept.word >>= 8) out[i] = static_cast<char>(kept.word & 0xFF);
  }
  return kept.length();
}

void WritePointLine(const PointEntry& point, Channel output, Place place) {
  // Made where it is written: this is the line written most often, twice for every point.
  constexpr std::string_view kKeyword = "      LWMPoint3  ";
  constexpr std::string_view kSeparator = ",  ";
  constexpr std::size_t kMax = kKeyword.size() + 2 * kSeparator.size() + 3 * kNumberTextMax;
  char* const line = LineSpace(output, kMax, place);
  std::size_t n = kKeyword.copy(line, kKeyword.size());
  n += PutNumber(point.x, point.x_text, line + n);
  n += kSeparator.copy(line + n, kSeparator.size());
  n += PutNumber(point.y, point.y_text, line + n);
  n += kSeparator.copy(line + n, kSeparator.size());
  n += static_cast<std::size_t>(NumberTextInto(point.height, line + n));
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
