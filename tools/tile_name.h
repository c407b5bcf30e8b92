// Tile names as the tool reads them: "N47E011B.DEM" stands for the whole degrees of the
// tile's south-west corner, 47 N and 11 E.
#pragma once

#include <string>
#include <string_view>

namespace korvante::tiles {

// Whole degrees of a tile's south-west corner: north and east positive.
struct TileCorner {
  int lat = 0;
  int lon = 0;
  friend bool operator==(const TileCorner&, const TileCorner&) = default;
};

// Reads the seven characters of "N47E011" (N or S, 2 digits, E or W, 3 digits, any case).
// False, and `corner` unchanged, for any other text.
bool ReadTileCorner(std::string_view seven, TileCorner& corner);

// The same for a tile's file name, "N47E011B.DEM" in any letter case.
bool TileCornerOfName(std::string_view file_name, TileCorner& corner);

// "N47E011" for the corner 47 N, 11 E.
std::string TileBaseName(const TileCorner& corner);

// The area a tile covers, north edge last for N and first for S: "47..48 N, 11..12 E",
// "6..5 S, 6..5 W".
std::string AreaText(const TileCorner& corner);

// Own letter tests: no locale may change what a tile name is.
constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when `text` ends in `tail`, letters compared without regard to case.
bool EndsWithNoCase(std::string_view text, std::string_view tail);

}  // namespace korvante::tiles
