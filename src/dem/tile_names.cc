// Tile names: the whole degrees of a tile's south-west corner, as in N47E011B.DEM.
#include "dem/dem.h"

namespace korvante {
namespace {

// A prefix and a whole number's digits, without sign or blank: the prefixes supply the
// zeros.
Text Part(const char* prefix, double v) {
  Text part(prefix);
  part += TrimmedNumberText(static_cast<float>(v));
  return part;
}

void SetLongitudeParts(double lon, DemTileSet& tiles) {
  if (lon >= 0 && lon <= 9) {
    tiles.XTile1 = Part("E00", lon);
    tiles.XTile2 = lon == 9 ? Text("E010") : Part("E00", lon + 1);
  } else if (lon >= 10 && lon <= 99) {
    tiles.XTile1 = Part("E0", lon);
    tiles.XTile2 = lon == 99 ? Text("E100") : Part("E0", lon + 1);
  } else if (lon >= 100 && lon <= 179) {
    tiles.XTile1 = Part("E", lon);
    tiles.XTile2 = lon == 179 ? Text("W180") : Part("E", lon + 1);
  } else if (lon >= -9 && lon <= -1) {
    tiles.XTile1 = Part("W00", -lon);
    tiles.XTile2 = lon == -1 ? Text("E000") : Part("W00", -lon - 1);
  } else if (lon >= -99 && lon <= -10) {
    tiles.XTile1 = Part("W0", -lon);
    tiles.XTile2 = lon == -10 ? Text("W009") : Part("W0", -lon - 1);
  } else if (lon >= -180 && lon <= -100) {
    tiles.XTile1 = Part("W", -lon);
    tiles.XTile2 = lon == -100 ? Text("W099") : Part("W", -lon - 1);
  }
}

void SetLatitudeParts(double lat, DemTileSet& tiles) {
  if (lat >= 0 && lat <= 9) {
    tiles.YTile1 = Part("N0", lat);
    tiles.YTile2 = lat == 0 ? Text("S01") : Part("N0", lat - 1);
  } else if (lat >= 10 && lat <= 89) {
    tiles.YTile1 = Part("N", lat);
    tiles.YTile2 = lat == 10 ? Text("N09") : Part("N", lat - 1);
  } else if (lat >= -9 && lat <= -1) {
    tiles.YTile1 = Part("S0", -lat);
    tiles.YTile2 = lat == -9 ? Text("S10") : Part("S0", -lat + 1);
  } else if (lat >= -88 && lat <= -10) {
    tiles.YTile1 = Part("S", -lat);
    tiles.YTile2 = Part("S", -lat + 1);
  }
}

}  // namespace

void BuildTileNames(const CellOrigin& cell, DemTileSet& tiles) {
  // The range tests are made on the whole degrees; outside every range a part stays
  // empty and the name comes out short.
  const double lon = Floor(static_cast<double>(cell.XGeo1));
  const double lat = Floor(static_cast<double>(cell.YGeo1));
  tiles.XTile1.clear();
  tiles.XTile2.clear();
  tiles.YTile1.clear();
  tiles.YTile2.clear();
  SetLongitudeParts(lon, tiles);
  SetLatitudeParts(lat, tiles);
  tiles.DemDir = "C:\\mapdata\\DEMs\\";
  tiles.DEM1 = tiles.DemDir + tiles.YTile1 + tiles.XTile1 + "B.DEM";
  tiles.DEM2 = tiles.DemDir + tiles.YTile1 + tiles.XTile2 + "B.DEM";
  tiles.DEM3 = tiles.DemDir + tiles.YTile2 + tiles.XTile1 + "B.DEM";
  tiles.DEM4 = tiles.DemDir + tiles.YTile2 + tiles.XTile2 + "B.DEM";
}

}  // namespace korvante
