// The LWM3 polygon block, as both passes write it.
#include "output/output.h"

#include <bit>
#include <cstring>

namespace korvante {
namespace {

void WriteHeaderLine(const PolygonHeader& header, const HeightRange& range, Channel output, Place place) {
  const std::string_view head = header.Poly3Header;
  // Made where it is written when it fits the room, as it nearly always does.
  if (head.size() <= kLineSpaceMax - 2 * kNumberTextMax - 10) {
    char* const line = LineSpace(output, kLineSpaceMax, place);
    std::memcpy(line, head.data(), head.size());
    std::size_t n = head.size();
    std::memcpy(line + n, ", ", 2);
    n += 2 + static_cast<std::size_t>(NumberTextInto(range.MinZ, line + n + 2));
    std::memcpy(line + n, ", 0,", 4);
    n += 4 + static_cast<std::size_t>(NumberTextInto(range.MaxZ, line + n + 4));
    std::memcpy(line + n, ", 0", 3);
    EndLine(output, n + 3, place);
    return;
  }
  char min_z[kNumberTextMax];
  char max_z[kNumberTextMax];
  const std::string_view min_text(min_z, static_cast<std::size_t>(NumberTextInto(range.MinZ, min_z)));
  const std::string_view max_text(max_z, static_cast<std::size_t>(NumberTextInto(range.MaxZ, max_z)));
  WriteTextLineParts(output, {head, ", ", min_text, ", 0,", max_text, ", 0"}, place);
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

// The longest point line, its CR LF included, with what PutField may write behind it.
constexpr std::size_t kPointLineMax = 17 + 2 * 3 + 3 * kNumberTextMax + 2;
static_assert(kPointLineMax <= kLineSpaceMax);

// The point line at `line`, ended by its CR LF; gives its length.
std::size_t PutPointLine(const PointEntry& point, char* line) {
  std::size_t n = PutField("      LWMPoint3   ", point.x, point.x_text, line);
  n += PutField(",   ", point.y, point.y_text, line + n);
  n += PutField(",   ", point.height, DigitText{}, line + n);
  std::memcpy(line + n, "\r\n", 2);
  return n + 2;
}

// Made where they are written, as many as the room takes at once: these are the lines
// written most often, twice for every point.
void WritePointLines(const PointBuffer& points, Channel output, Place place) {
  const PointEntry* point = points.data();
  const PointEntry* const end = point + points.size();
  while (point != end) {
    char* const room = LineSpace(output, kLineSpaceMax, place);
    std::size_t used = 0;
    do {
      used += PutPointLine(*point++, room + used);
    } while (point != end && used <= kLineSpaceMax - kPointLineMax);
    EndLines(output, used, place);
  }
}

}  // namespace

void WritePolygonBlock(const PolygonHeader& header, const PointBuffer& points,
                       const HeightRange& range, SourceLine& line, Channel output, Place place) {
  WriteHeaderLine(header, range, output, place);
  WriteTextLine(output, " ", place);
  WritePointLines(points, output, place);
  WriteTextLine(output, " ", place);
  // The comments of the header line and of the lines inside the polygon end here.
  line.text.clear();
  line.pendingComment.clear();
}

}  // namespace korvante
