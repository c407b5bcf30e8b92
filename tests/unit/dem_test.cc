// The elevation model: tile names, which tiles a cell needs, where a point's sample
// lies, and the height in a sample's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "text/text.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::kReturned;
using testing_support::kTestPlace;

const std::string kDefaultDir = "C:\\mapdata\\DEMs\\";

TEST(TileNames, FromTheCellCorner) {
  struct Case {
    float XGeo1, YGeo1;
    // The four names behind the default directory: DEM1, DEM2 (east), DEM3 (south),
    // DEM4 (south-east).
    std::string dem1, dem2, dem3, dem4;
  };
  const std::vector<Case> cases = {
      {11.25f, 47.8125f, "N47E011B.DEM", "N47E012B.DEM", "N46E011B.DEM", "N46E012B.DEM"},
      // Longitudes, at latitude 47.8125.
      {0, 47.8125f, "N47E000B.DEM", "N47E001B.DEM", "N46E000B.DEM", "N46E001B.DEM"},
      {-0.46875f, 47.8125f, "N47W001B.DEM", "N47E000B.DEM", "N46W001B.DEM", "N46E000B.DEM"},
      {-5.15625f, 47.8125f, "N47W006B.DEM", "N47W005B.DEM", "N46W006B.DEM", "N46W005B.DEM"},
      {-9.375f, 47.8125f, "N47W010B.DEM", "N47W009B.DEM", "N46W010B.DEM", "N46W009B.DEM"},
      {179.53125f, 47.8125f, "N47E179B.DEM", "N47W180B.DEM", "N46E179B.DEM", "N46W180B.DEM"},
      {-180, 47.8125f, "N47W180B.DEM", "N47W179B.DEM", "N46W180B.DEM", "N46W179B.DEM"},
      {9.84375f, 47.8125f, "N47E009B.DEM", "N47E010B.DEM", "N46E009B.DEM", "N46E010B.DEM"},
      {99.84375f, 47.8125f, "N47E099B.DEM", "N47E100B.DEM", "N46E099B.DEM", "N46E100B.DEM"},
      {100.3125f, 47.8125f, "N47E100B.DEM", "N47E101B.DEM", "N46E100B.DEM", "N46E101B.DEM"},
      {-10.3125f, 47.8125f, "N47W011B.DEM", "N47W010B.DEM", "N46W011B.DEM", "N46W010B.DEM"},
      {-99.84375f, 47.8125f, "N47W100B.DEM", "N47W099B.DEM", "N46W100B.DEM", "N46W099B.DEM"},
      {-100.3125f, 47.8125f, "N47W101B.DEM", "N47W100B.DEM", "N46W101B.DEM", "N46W100B.DEM"},
      // Latitudes, at longitude 11.25.
      {11.25f, 0.3515625f, "N00E011B.DEM", "N00E012B.DEM", "S01E011B.DEM", "S01E012B.DEM"},
      {11.25f, 9.84375f, "N09E011B.DEM", "N09E012B.DEM", "N08E011B.DEM", "N08E012B.DEM"},
      {11.25f, 10.1953125f, "N10E011B.DEM", "N10E012B.DEM", "N09E011B.DEM", "N09E012B.DEM"},
      {11.25f, -0.3515625f, "S01E011B.DEM", "S01E012B.DEM", "S02E011B.DEM", "S02E012B.DEM"},
      {11.25f, -5.2734375f, "S06E011B.DEM", "S06E012B.DEM", "S07E011B.DEM", "S07E012B.DEM"},
      {11.25f, -8.4375f, "S09E011B.DEM", "S09E012B.DEM", "S10E011B.DEM", "S10E012B.DEM"},
      {11.25f, -9.84375f, "S10E011B.DEM", "S10E012B.DEM", "S11E011B.DEM", "S11E012B.DEM"},
      {11.25f, 45, "N45E011B.DEM", "N45E012B.DEM", "N44E011B.DEM", "N44E012B.DEM"},
      {11.25f, 89.6484375f, "N89E011B.DEM", "N89E012B.DEM", "N88E011B.DEM", "N88E012B.DEM"},
      {11.25f, -87.5390625f, "S88E011B.DEM", "S88E012B.DEM", "S89E011B.DEM", "S89E012B.DEM"},
      // Beyond the named latitudes the latitude part is missing.
      {11.25f, 90, "E011B.DEM", "E012B.DEM", "E011B.DEM", "E012B.DEM"},
      {11.25f, -88.2421875f, "E011B.DEM", "E012B.DEM", "E011B.DEM", "E012B.DEM"},
      // Beyond the named longitudes the longitude part is missing.
      {180, 47.8125f, "N47B.DEM", "N47B.DEM", "N46B.DEM", "N46B.DEM"},
      {-180.46875f, 47.8125f, "N47B.DEM", "N47B.DEM", "N46B.DEM", "N46B.DEM"},
      // No cell statement: the corner stays at 0, 0.
      {0, 0, "N00E000B.DEM", "N00E001B.DEM", "S01E000B.DEM", "S01E001B.DEM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.XGeo1) + " / " + std::to_string(c.YGeo1));
    CellOrigin cell;
    cell.XGeo1 = c.XGeo1;
    cell.YGeo1 = c.YGeo1;
    DemTileSet tiles;
    BuildTileNames(cell, tiles);
    EXPECT_EQ(tiles.DemDir, kDefaultDir);
    EXPECT_EQ(tiles.DEM1, kDefaultDir + c.dem1);
    EXPECT_EQ(tiles.DEM2, kDefaultDir + c.dem2);
    EXPECT_EQ(tiles.DEM3, kDefaultDir + c.dem3);
    EXPECT_EQ(tiles.DEM4, kDefaultDir + c.dem4);
  }
}

TEST(TileNames, NeedEastAndSouth) {
  struct Case {
    float Xoffs, Yoffs;
    bool east, south;
  };
  const std::vector<Case> cases = {
      {0, 0, false, false},
      {0.5f, 0.1875f, false, false},
      // The sums come to exactly 1: the cell ends on the tile's edge.
      {0.53125f, 0.6484375f, false, false},
      {std::nextafter(0.53125f, 1.0f), std::nextafter(0.6484375f, 1.0f), true, true},
      {0.875f, 0.46875f, true, false},
      {0.25f, 1, false, true},
      {0.96875f, 0.9921875f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Xoffs) + " / " + std::to_string(c.Yoffs));
    CellOrigin cell;
    cell.Xoffs = c.Xoffs;
    cell.Yoffs = c.Yoffs;
    EXPECT_EQ(NeedEast(cell), c.east);
    EXPECT_EQ(NeedSouth(cell), c.south);
  }
}

TEST(Sampling, WhereAPointIsRead) {
  struct Case {
    std::string name;
    float Xp, Yp, Xarea, Yarea, Xoffs, Yoffs;
    bool east_open, south_open;
    int tile;
    std::uint64_t ReadPos;
  };
  // ReadPos is 1 + 2402 * row + byte in the row, one further on when that is even.
  const std::vector<Case> cases = {
      // Cell at 11.25 / 47.8125.
      {"even position moves on", 128, 0, 0, 0, 0.25f, 0.1875f, false, false, 1, 541069},
      {"odd position stays", 136, 0, 0, 0, 0.25f, 0.1875f, false, false, 1, 541069},
      {"far corner of the cell", 255, 255, 31, 31, 0.25f, 0.1875f, false, false, 1, 1555821},
      // Cell at 7.5 / 45: wholly in the southern tile.
      {"north edge on a whole degree", 0, 0, 0, 0, 0.5f, 1, false, true, 3, 1201},
      {"south-east tile", 0, 0, 16, 0, 0.875f, 1, true, true, 4, 263},
      // Xpos + Xoffs exactly 1: offset 0 of the east tile, or the last sample of the open one.
      {"east edge, east open", 0, 0, 32, 0, 0.53125f, 0.1875f, true, false, 2, 540451},
      {"east edge, east closed", 0, 0, 32, 0, 0.53125f, 0.1875f, false, false, 1, 542851},
      // Ypos + Yoffs exactly 1: row 0 of the south tile, or the last row of the open one.
      {"south edge, south open", 0, 0, 0, 32, 0.25f, 0.6484375f, false, true, 3, 601},
      {"south edge, south closed", 0, 0, 0, 32, 0.25f, 0.6484375f, false, false, 1, 2883001},
      // Outside the cell: held to the open tiles.
      {"north-west of the tile", -512, -512, 0, 0, 0, 0.0078125f, false, false, 1, 1},
      {"north-west, all open", -512, -512, 0, 0, 0, 0.0078125f, true, true, 1, 1},
      {"west of the cell, inside the tile", -256, 0, 0, 0, 0.25f, 0.1875f, false, false, 1, 541015},
      {"south-east beyond, one tile", 0, 0, 64, 100, 0.25f, 0.1875f, false, false, 1, 2884801},
      {"south-east beyond, four tiles", 0, 0, 200, 200, 0.875f, 0.75f, true, true, 4, 2884801},
      {"east beyond, east open", 0, 0, 200, 0, 0.875f, 0.1875f, true, false, 2, 542851},
      {"south beyond, south open", 0, 0, 0, 200, 0.25f, 0.75f, false, true, 3, 2883001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellOrigin cell;
    cell.Xoffs = c.Xoffs;
    cell.Yoffs = c.Yoffs;
    const SamplePlace at = LocateSample(PointXY{c.Xp, c.Yp}, DrawArea{c.Xarea, c.Yarea}, cell, c.east_open, c.south_open);
    EXPECT_EQ(at.tile, c.tile);
    EXPECT_EQ(at.ReadPos, c.ReadPos);
  }
}

TEST(Sampling, HeightFromBytes) {
  struct Case {
    unsigned char low, high;
    float expected;
  };
  const std::vector<Case> cases = {
      {0x18, 0xFC, -1000}, {0xD2, 0x04, 1234}, {0x00, 0x80, -32768}, {0xFF, 0x7F, 32767},
      {0xFF, 0xFF, -1},    {0x00, 0x00, 0},    {0x01, 0x00, 1},      {0x00, 0x01, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + "," + std::to_string(c.high));
    EXPECT_EQ(HeightFromBytes(c.low, c.high), c.expected);
  }
}

// Each tile is read on its own channel. The fixture tiles are cut short; sample c of
// tile k holds k * 1000 + c % 1000.
TEST(Sampling, HeightFromTheRightTile) {
  struct Case {
    float Xarea, Yoffs;
    float expected;
  };
  const std::vector<Case> cases = {
      {0, 0.0078125f, 1859},  // DEM1, ReadPos 23719
      {16, 0.0078125f, 2940}, // DEM2, ReadPos 21881
      {0, 1, 3050},           // DEM3, ReadPos 2101
      {16, 1, 4131},          // DEM4, ReadPos 263
  };
  FixtureDir dir;
  StartRun();
  for (int tile = 1; tile <= 4; ++tile) {
    std::string bytes;
    for (int c = 0; c < 12000; ++c) {
      const int value = tile * 1000 + c % 1000;
      bytes.push_back(static_cast<char>(value & 0xFF));
      bytes.push_back(static_cast<char>(value >> 8));
    }
    OpenForPositions(tile, dir.Write("tile" + std::to_string(tile) + ".dem", bytes), kTestPlace);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Xarea) + " / " + std::to_string(c.Yoffs));
    CellOrigin cell;
    cell.Xoffs = 0.875f;
    cell.Yoffs = c.Yoffs;
    float height = -1;
    const std::string ending = Ending([&] { height = SampleHeight(PointXY{0, 0}, DrawArea{c.Xarea, 0}, cell, true, true); });
    EXPECT_EQ(ending, kReturned);
    EXPECT_EQ(height, c.expected);
  }
  CloseAllChannelsQuietly();
}

// Bytes past the end of a tile read as 0, so a cut tile still gives a height.
TEST(Sampling, BytesPastTheEndReadAsZero) {
  struct Case {
    std::uint64_t pos;
    unsigned char first, second;
  };
  const std::vector<Case> cases = {
      {1, 0xD2, 0x04},
      {3, 0x18, 0xFC},
      {5, 0x7F, 0x00},  // the file ends after its first byte
      {6, 0x00, 0x00},
      {1000000, 0x00, 0x00},
  };
  FixtureDir dir;
  StartRun();
  const std::string path = dir.Write("N47E011B.DEM", std::string("\xD2\x04\x18\xFC\x7F", 5));
  OpenForPositions(1, path, kTestPlace);
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.pos));
    unsigned char bytes[2] = {0xAA, 0xAA};
    const std::string ending = Ending([&] { ReadBytesAt(1, c.pos, bytes, kTestPlace); });
    EXPECT_EQ(ending, kReturned);
    EXPECT_EQ(bytes[0], c.first);
    EXPECT_EQ(bytes[1], c.second);
  }
  CloseAllChannelsQuietly();
}

}  // namespace
}  // namespace korvante
