// Reading and writing the corner of a tile from and into its name.
#include "tile/tile.h"

namespace korvante::tiles {

namespace {

// Checks nothing itself: each character must already be a digit, which ReadTileCorner makes sure
// of before it calls this.
int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::string Padded(int value, std::size_t width) {
  std::string text = std::to_string(value);
  // Pads but never cuts: 7 at width 3 gives "007", while 123 at width 2 stays "123".
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// "47..48 N" for a south edge at 47 N; "6..5 S" for one at 6 S (its north edge is 5 S).
std::string Span(int south_or_west, char positive, char negative) {
  if (south_or_west >= 0) {
    return std::to_string(south_or_west) + ".." + std::to_string(south_or_west + 1) + " " + positive;
  }
  // The degrees count down towards zero, so -1 gives "1..0" with the negative letter.
  return std::to_string(-south_or_west) + ".." + std::to_string(-south_or_west - 1) + " " + negative;
}

}  // namespace

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  // The size test above keeps this subtraction from wrapping round.
  std::string_view end = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (Upper(end[i]) != Upper(tail[i])) return false;
  }
  return true;
}

bool ReadTileCorner(std::string_view seven, TileCorner& corner) {
  // Must come first: the fixed indexes below rely on seven characters being there.
  if (seven.size() != 7) return false;
  const char ns = Upper(seven[0]);
  const char ew = Upper(seven[3]);
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
  for (std::size_t i : {1u, 2u, 4u, 5u, 6u}) {
    if (!IsDigit(seven[i])) return false;
  }
  const int lat = DigitsValue(seven.substr(1, 2));
  const int lon = DigitsValue(seven.substr(4, 3));
  // Written only after every check has passed, so a refused text leaves the caller's corner alone.
  // S00 and N00 both give 0.
  corner.lat = ns == 'N' ? lat : -lat;
  corner.lon = ew == 'E' ? lon : -lon;
  return true;
}

bool TileCornerOfName(std::string_view file_name, TileCorner& corner) {
  constexpr std::string_view kTail = "B.DEM";
  // The exact length leaves just the seven corner characters before the tail, so a name with a
  // folder in front is refused.
  if (file_name.size() != 7 + kTail.size() || !EndsWithNoCase(file_name, kTail)) return false;
  return ReadTileCorner(file_name.substr(0, 7), corner);
}

std::string TileBaseName(const TileCorner& corner) {
  std::string name;
  // Zero counts as north and east, so a corner read from "S00W000" is written "N00E000".
  name += corner.lat >= 0 ? 'N' : 'S';
  name += Padded(corner.lat >= 0 ? corner.lat : -corner.lat, 2);
  name += corner.lon >= 0 ? 'E' : 'W';
  name += Padded(corner.lon >= 0 ? corner.lon : -corner.lon, 3);
  return name;
}

std::string AreaText(const TileCorner& corner) {
  return Span(corner.lat, 'N', 'S') + ", " + Span(corner.lon, 'E', 'W');
}

}  // namespace korvante::tiles
