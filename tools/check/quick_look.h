// check: the quick look at an LWM2 source for a NoDem run, in one pass over its bytes as
// they are read or copied. It takes the shape that nearly every source has (CR LF lines,
// points as "LWMPoint X, Y" with whole numbers, plain polygon headers and drawing areas)
// at a few instructions a byte, and gives up at the first line of any other shape; the
// whole check then reads the source. A source that the look takes to its end is one in
// which the whole check in nodem mode finds nothing, with the same counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "lwm/point_lines.h"

namespace korvante::tiles {

struct PlainCounts {
  std::uint64_t lines = 0;
  std::uint64_t polygons = 0;
  std::uint64_t points = 0;
};

class QuickLook {
 public:
  static constexpr std::size_t kBlock = 256 * 1024;

  QuickLook();
  // Where the next bytes of the source go: up to kBlock of them.
  std::span<char> Room() { return {buffer_.get() + kCarryMax, kBlock}; }
  // `count` bytes were put into the room.
  void Took(std::size_t count);
  // After the source's last bytes: the counts when the look took all of it.
  std::optional<PlainCounts> End();
  bool GaveUp() const { return gave_up_; }

 private:
  // The most bytes of a line that waits for the next block; a longer line ends the look.
  static constexpr std::size_t kCarryMax = 4096;
  // Bytes behind the room that the line tests may read, whatever stands there.
  static constexpr std::size_t kSlack = 64;

  // Takes the whole lines of [begin, end); where the first line that is not whole starts.
  const char* TakeLines(const char* begin, const char* end);
  // Takes the point lines at `line` that begin as the latest one did; where it stopped.
  const char* TakePlainPoints(const char* line, const char* end);
  // A line other than a plain point line, without its CR LF; false when it is not plain.
  bool TakeOtherLine(std::string_view line);

  std::unique_ptr<char[]> buffer_;
  std::size_t carry_ = 0;  // bytes of a line not yet whole, right before the room
  std::uint64_t size_ = 0;
  bool gave_up_ = false;
  bool in_polygon_ = false;
  std::uint64_t wanted_ = 0;  // the points the polygon's header announces
  std::uint64_t taken_ = 0;
  // What the latest plain point line looked like before and between its numbers.
  usual::PointShape shape_;
  PlainCounts counts_;
};

// The quick look at the file that korvante opens under `name`, read block by block;
// nothing when it cannot be read or is not plain.
std::optional<PlainCounts> QuickLookAtFile(const std::string& name);

}  // namespace korvante::tiles
