// The elevation model: naming the one to four tiles a cell touches, opening them (with
// the directory question when the first is missing), and the height under a point.
#pragma once

#include <cstdint>

#include "lwm/lwm.h"
#include "text/text.h"

namespace korvante {

// The tiles of the run. DEM1 holds the cell's north-west corner, DEM2 is its east,
// DEM3 its south and DEM4 its south-east neighbour; DEMk is read on channel k.
struct DemTileSet {
  Text DemDir;
  Text YTile1, YTile2, XTile1, XTile2;
  Text DEM1, DEM2, DEM3, DEM4;
};

inline constexpr Text::size_type kTileNameLength = 12;  // N47E011B.DEM
inline constexpr Channel kTileChannels[] = {1, 2, 3, 4};

// Builds the four tile names in the default directory from XGeo1 and YGeo1.
void BuildTileNames(const CellOrigin& cell, DemTileSet& tiles);

// Whether the cell reaches past the east or the south edge of DEM1's tile.
bool NeedEast(const CellOrigin& cell);
bool NeedSouth(const CellOrigin& cell);

// Tests the needed tiles, asking for their directory while DEM1 is missing, and opens
// them on their channels. Ends the run (exit 1) when a neighbour tile is missing.
void OpenTiles(DemTileSet& tiles, const CellOrigin& cell);

// A point's place in the cell: degrees east of its west edge and south of its north edge.
struct CellPlace {
  float Xpos = 0;
  float Ypos = 0;
};
CellPlace PlaceInCell(const PointXY& point, const DrawArea& area);

// Where a point's height is read: the tile (1 to 4) and the 1-based byte position.
struct SamplePlace {
  int tile = 1;
  std::uint64_t ReadPos = 1;
};

// Places a point of the drawing area in the tiles. Points outside the cell are held to
// the open tiles; `east_open` and `south_open` tell which tiles are open.
SamplePlace LocateSample(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                         bool east_open, bool south_open);

// The height stored in a sample's two bytes, low byte first.
float HeightFromBytes(unsigned char low, unsigned char high);

// Reads the height under a point from the open tiles (two bytes at its ReadPos).
float SampleHeight(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                   bool east_open, bool south_open);

}  // namespace korvante
