// The LWM3 polygon block, as both passes write it.
#include "output/output.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace korvante {
namespace {

// Where the lines of a block are made, in the room that LineSpace gave: the room's
// start and the place of the next byte. A put of a number, or of kept digits, writes
// a whole kNumberTextMax bytes from where its text starts, whatever length the text
// has (the number text is made in a room of that size, the kept digits go in as one
// 8-byte word after a blank), so it may write up to kNumberTextMax bytes past the
// cursor; those are scratch until the next put. A maker asks the room for what its
// texts may write, not for what they come to.
class LineCursor {
 public:
  explicit LineCursor(char* room) : start_(room), at_(room) {}
  std::size_t used() const { return static_cast<std::size_t>(at_ - start_); }
  // True while `n` more bytes fit the room of kLineSpaceMax.
  bool Fits(std::size_t n) const { return used() <= kLineSpaceMax - n; }
  // A text as it stands, written exactly.
  template <std::size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  // The number text of x.
  KORVANTE_INLINE void PutNumber(float x) { at_ += NumberTextInto(x, at_); }
  // `lead` and then the number text of x, from the digits kept where there are some.
  // The last byte of `lead` is the blank that begins kept digits' text, so that each
  // is one store.
  template <std::size_t N>
  KORVANTE_INLINE void PutField(const char (&lead)[N], float x, DigitText kept) {
    constexpr std::size_t kLead = N - 2;
    std::memcpy(at_, lead, N - 1);
    if (kept.length() == 0) {
      KORVANTE_ASSERT(x == x);  // a number, never kNoNumber
      at_ += kLead + static_cast<std::size_t>(NumberTextInto(x, at_ + kLead));
      return;
    }
    kept.PutDigits(at_ + kLead + 1);
    at_ += kLead + kept.length();
  }

 private:
  char* const start_;
  char* at_;
};

// The fixed text of the usual header line behind the header itself.
constexpr std::size_t kHeaderFixed = sizeof(", ") - 1 + sizeof(", 0,") - 1 + sizeof(", 0") - 1;

void WriteHeaderLine(const PolygonHeader& header, const HeightRange& range, Channel output, Place place) {
  const std::string_view head = header.Poly3Header;
  // Made where it is written when it and what its two numbers may write fit the room,
  // as they nearly always do.
  if (head.size() + kHeaderFixed + 2 * kNumberTextMax <= kLineSpaceMax) {
    char* const room = LineSpace(output, kLineSpaceMax, place);
    std::memcpy(room, head.data(), head.size());
    LineCursor line(room + head.size());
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

static_assert(kPointLineMax <= kLineSpaceMax);

// The point line at the cursor, ended by its CR LF.
KORVANTE_INLINE void PutPointLine(const PointEntry& point, LineCursor& line) {
  line.PutField("      LWMPoint3   ", point.x, point.x_text);
  line.PutField(",   ", point.y, point.y_text);
  line.PutField(",   ", point.height, DigitText{});
  line.Put("\r\n");
}

// Made where they are written, as many as the room takes at once: these are the lines
// written most often, twice for every point.
KORVANTE_NOINLINE void WritePointLines(const PointBuffer& points, Channel output, Place place) {
  const PointEntry* point = points.data();
  const PointEntry* const end = point + points.size();
  while (point != end) {
    LineCursor room(LineSpace(output, kLineSpaceMax, place));
    do {
      PutPointLine(*point++, room);
    } while (point != end && room.Fits(kPointLineMax));
    KORVANTE_ASSERT(room.used() <= kLineSpaceMax);
    EndLines(output, room.used(), place);
  }
}

}  // namespace

std::size_t PointLineInto(const PointEntry& point, char* out) {
  LineCursor line(out);
  PutPointLine(point, line);
  return line.used();
}

void PointLines::Grow() {
  const std::size_t capacity = std::max<std::size_t>(2 * capacity_, 64 * kPointLineMax);
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

namespace {

template <class Points>
void WriteBlockOf(const PolygonHeader& header, const Points& points, const HeightRange& range,
                  SourceLine& line, Channel output, Place place) {
  WriteHeaderLine(header, range, output, place);
  WriteTextLine(output, " ", place);
  if constexpr (std::is_same_v<Points, PointLines>)
    WriteLines(output, points.text(), place);
  else
    WritePointLines(points, output, place);
  WriteTextLine(output, " ", place);
  // The comments of the header line and of the lines inside the polygon end here.
  line.text.clear();
  line.pendingComment.clear();
}

}  // namespace

void WritePolygonBlock(const PolygonHeader& header, const PointBuffer& points,
                       const HeightRange& range, SourceLine& line, Channel output, Place place) {
  WriteBlockOf(header, points, range, line, output, place);
}

void WritePolygonBlock(const PolygonHeader& header, const PointLines& points,
                       const HeightRange& range, SourceLine& line, Channel output, Place place) {
  WriteBlockOf(header, points, range, line, output, place);
}

}  // namespace korvante
