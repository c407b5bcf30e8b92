// The LWM3 polygon block, as both passes write it.
#include "output/output.h"
#include "output/point_line.h"

#include <algorithm>
#include <cstring>

namespace korvante {
namespace {

// The fixed text of the usual header line behind the header itself.
constexpr std::size_t kHeaderFixed = sizeof(", ") - 1 + sizeof(", 0,") - 1 + sizeof(", 0") - 1;

void WriteHeaderLine(const PolygonHeader& header, const HeightRange& range, Channel output, Place place) {
  const std::string_view head = header.Poly3Header;
  // Made where it is written when it and what its two numbers may write fit the room,
  // as they nearly always do.
  if (head.size() + kHeaderFixed + 2 * kNumberTextMax <= kLineSpaceMax) {
    char* const room = LineSpace(output, kLineSpaceMax, place);
    std::memcpy(room, head.data(), head.size());
    point_line::LineCursor line(room + head.size());
    line.Put(", ");
    line.PutNumber(range.MinZ);
    line.Put(", 0,");
    line.PutNumber(range.MaxZ);
    line.Put(", 0");
    EndLine(output, head.size() + line.used(), place);
    return;
  }
  char min_z[kNumberTextMax];
  char max_z[kNumberTextMax];
  const std::string_view min_text(min_z, static_cast<std::size_t>(NumberTextInto(range.MinZ, min_z)));
  const std::string_view max_text(max_z, static_cast<std::size_t>(NumberTextInto(range.MaxZ, max_z)));
  WriteTextLineParts(output, {head, ", ", min_text, ", 0,", max_text, ", 0"}, place);
}

}  // namespace

void PointLines::Grow(std::size_t bytes) {
  const std::size_t capacity = std::max({2 * capacity_, size_ + bytes, 64 * kPointLineMax});
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ != 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void WritePolygonBlock(const PolygonHeader& header, const PointLines& points,
                       const HeightRange& range, SourceLine& line, Channel output, Place place) {
  WriteHeaderLine(header, range, output, place);
  WriteTextLine(output, " ", place);
  WriteLines(output, points.text(), place);
  WriteTextLine(output, " ", place);
  // The comments of the header line and of the lines inside the polygon end here.
  line.text.clear();
  line.pendingComment.clear();
}

}  // namespace korvante
