// The elevation model: tile names, which tiles a cell needs, where a point's sample
// lies, and the height in a sample's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "dem/tile_cache.h"
#include "text/text.h"
#include "unit_support.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace korvante {
namespace {

using testing_support::Ended;
using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::kReturned;
using testing_support::kTestPlace;

const std::string kDefaultDir = "C:\\mapdata\\DEMs\\";

constexpr std::uint64_t kTileBytes = 1201 * 2402;

// The bytes of a tile fixture: each a hash of its place and of the tile's seed, so that
// a byte read from the wrong place, block or tile shows.
std::string TileBytes(std::uint32_t seed, std::uint64_t length) {
  std::string bytes(length, '\0');
  for (std::uint64_t i = 0; i < length; ++i) {
    std::uint32_t h = (static_cast<std::uint32_t>(i) + 1) * 2654435761u ^ seed * 0x85EBCA77u;
    h ^= h >> 15;
    bytes[i] = static_cast<char>(h >> 8);
  }
  return bytes;
}

// The two bytes at 1-based position `pos`, read from the file with a plain seek and
// read; bytes past its end are 0.
std::array<unsigned char, 2> PlainRead(const std::string& path, std::uint64_t pos) {
  char raw[2] = {0, 0};
  std::ifstream in(path, std::ios::binary);
  if (pos - 1 < std::filesystem::file_size(path)) {
    in.seekg(static_cast<std::streamoff>(pos - 1));
    in.read(raw, 2);
  }
  return {static_cast<unsigned char>(raw[0]), static_cast<unsigned char>(raw[1])};
}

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
      // Outside the cell: clamped to the open tiles.
      {"north-west of the tile", -512, -512, 0, 0, 0, 0.0078125f, false, false, 1, 1},
      {"north-west, all open", -512, -512, 0, 0, 0, 0.0078125f, true, true, 1, 1},
      {"west of the cell, inside the tile", -256, 0, 0, 0, 0.25f, 0.1875f, false, false, 1, 541015},
      {"south-east beyond, one tile", 0, 0, 64, 100, 0.25f, 0.1875f, false, false, 1, 2884801},
      {"south-east beyond, four tiles", 0, 0, 200, 200, 0.875f, 0.75f, true, true, 4, 2884801},
      {"east beyond, east open", 0, 0, 200, 0, 0.875f, 0.1875f, true, false, 2, 542851},
      {"south beyond, south open", 0, 0, 0, 200, 0.25f, 0.75f, false, true, 3, 2883001},
      // Places beyond every integer type: clamped before they are made whole numbers.
      {"beyond every integer, south-east", 3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.25f,
       0.1875f, true, true, 4, 2884801},
      {"beyond every integer, north-west", -3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.25f,
       0.1875f, true, true, 1, 1},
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

// The place of a point's sample as the rule is written: the floors of the row and of
// the byte in the row first, then clamped to the open tiles, the position moved on when
// it is even.
SamplePlace PlaceByTheRule(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                           bool east_open, bool south_open) {
  const CellPlace in_cell = PlaceInCell(point, area);
  double y = std::floor((static_cast<double>(in_cell.Ypos) + static_cast<double>(cell.Yoffs)) * 1201);
  double x = std::floor((static_cast<double>(in_cell.Xpos) + static_cast<double>(cell.Xoffs)) * 2402);
  y = std::clamp(y, 0.0, south_open ? 2401.0 : 1200.0);
  x = std::clamp(x, 0.0, east_open ? 4803.0 : 2401.0);
  const bool south = y >= 1201;
  const bool east = x >= 2402;
  auto pos = static_cast<std::uint64_t>((south ? y - 1201 : y) * 2402 + (east ? x - 2402 : x));
  if (pos % 2 == 0) ++pos;
  return {1 + (east ? 1 : 0) + (south ? 2 : 0), pos};
}

// LocateSample gives the rule's place for points of every kind: in the cell and far
// outside it, whole and fractional, in cells anywhere in their tiles, with every
// combination of open tiles.
TEST(Sampling, PlacesAreThoseOfTheRule) {
  std::mt19937 gen(20261223u);
  std::uniform_real_distribution<float> unit(0, 1);
  int faults = 0;
  for (int i = 0; i < 400000 && faults < 10; ++i) {
    CellOrigin cell;
    // Offsets as cells have them (multiples of the cell's size within a degree), and any.
    cell.Xoffs = i % 2 == 0 ? static_cast<float>(gen() % 32) / 32 : unit(gen);
    cell.Yoffs = i % 2 == 0 ? static_cast<float>(gen() % 128 + 1) / 128 : unit(gen);
    const auto coordinate = [&](int kind) {
      switch (kind % 4) {
        case 0: return static_cast<float>(gen() % 257);                      // in the sub-cell
        case 1: return static_cast<float>(static_cast<int>(gen() % 20000) - 10000);
        case 2: return static_cast<float>(gen() % 2570) / 10;                // with a fraction
        default: return (unit(gen) - 0.5f) * 1e30f;                          // far away
      }
    };
    const PointXY point{coordinate(i), coordinate(i / 4)};
    const DrawArea area{static_cast<float>(static_cast<int>(gen() % 40) - 4),
                        static_cast<float>(static_cast<int>(gen() % 40) - 4)};
    const bool east_open = (i / 16) % 2 == 1;
    const bool south_open = (i / 32) % 2 == 1;
    const SamplePlace got = LocateSample(point, area, cell, east_open, south_open);
    const SamplePlace expected = PlaceByTheRule(point, area, cell, east_open, south_open);
    if (got.tile != expected.tile || got.ReadPos != expected.ReadPos)
      ADD_FAILURE() << "point " << point.Xp << ", " << point.Yp << " area " << area.Xarea << ", " << area.Yarea
                    << " offsets " << cell.Xoffs << ", " << cell.Yoffs << ": tile " << got.tile << " at "
                    << got.ReadPos << " instead of tile " << expected.tile << " at " << expected.ReadPos, ++faults;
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

// The four tiles of `paths` (DEM1 to DEM4) as the cell opens them.
DemTileSet NamedTiles(const std::vector<std::string>& paths) {
  DemTileSet tiles;
  Text* const names[] = {&tiles.DEM1, &tiles.DEM2, &tiles.DEM3, &tiles.DEM4};
  for (std::size_t k = 0; k < paths.size() && k < 4; ++k) *names[k] = paths[k];
  return tiles;
}

// A cell that needs all four tiles.
CellOrigin CellOfFourTiles() {
  CellOrigin cell;
  cell.Xoffs = 0.875f;
  cell.Yoffs = 0.875f;
  return cell;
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
  std::vector<std::string> paths;
  for (int tile = 1; tile <= 4; ++tile) {
    std::string bytes;
    for (int c = 0; c < 12000; ++c) {
      const int value = tile * 1000 + c % 1000;
      bytes.push_back(static_cast<char>(value & 0xFF));
      bytes.push_back(static_cast<char>(value >> 8));
    }
    paths.push_back(dir.Write("tile" + std::to_string(tile) + ".dem", bytes));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Xarea) + " / " + std::to_string(c.Yoffs));
    CellOrigin cell;
    cell.Xoffs = 0.875f;
    cell.Yoffs = c.Yoffs;
    float height = -1;
    StartRun();
    EXPECT_EQ(Ending([&] {
                const HeightSource heights = OpenHeightsOf(cell, NamedTiles(paths), kTestPlace);
                height = SampleHeight(heights, PointXY{0, 0}, DrawArea{c.Xarea, 0});
              }),
              kReturned);
    EXPECT_EQ(height, c.expected);
  }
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
  const std::string path = dir.Write("N47E011B.DEM", std::string("\xD2\x04\x18\xFC\x7F", 5));
  StartRun();
  EXPECT_EQ(Ending([&] {
              const HeightSource heights = OpenHeightsOf(CellOrigin{}, NamedTiles({path}), kTestPlace);
              for (const Case& c : cases) {
                SCOPED_TRACE("position " + std::to_string(c.pos));
                unsigned char bytes[2] = {0xAA, 0xAA};
                ReadTileBytes(heights, 1, c.pos, bytes, kTestPlace);
                EXPECT_EQ(bytes[0], c.first);
                EXPECT_EQ(bytes[1], c.second);
              }
            }),
            kReturned);
}

// The reads of the open tiles give the file's own bytes wherever they fall: first and last
// bytes, row ends, across the blocks the cache holds, past the end of cut tiles of even
// and odd lengths, and in a file longer than the cache holds at once. Four tiles are
// open together and read by turns, forward and then backward.
TEST(TileReads, GiveTheBytesOfAPlainRead) {
  const std::vector<std::vector<std::uint64_t>> groups = {
      {kTileBytes, 0, 1, 2},
      {3, 2401, 2403, 65536},
      {65537, 65538, 1442401, kTileBytes - 1},
      {2 * kTileBytes, kTileBytes + 1, 131073, 4095},
  };
  std::vector<std::uint64_t> positions = {
      1,       2,       3,       2401,    2402,    2403,    2404,    4803,    4804,
      4805,    65535,   65536,   65537,   65538,   131072,  131073,  1442400, 1442401,
      1442402, 2882401, 2884800, 2884801, 2884802, 2884803, 4194303, 4194304, 4194305,
      4259840, 4259841, 5769603, 5769604, 5769605};
  FixtureDir dir;
  for (const std::vector<std::uint64_t>& lengths : groups) {
    std::vector<std::string> paths;
    std::vector<std::uint64_t> group_positions = positions;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      const std::uint64_t length = lengths[k];
      paths.push_back(dir.Write("T" + std::to_string(length) + ".DEM", TileBytes(static_cast<std::uint32_t>(k + 1), length)));
      for (std::uint64_t near = length < 2 ? 1 : length - 1; near <= length + 2; ++near)
        group_positions.push_back(near);
    }
    StartRun();
    EXPECT_EQ(Ending([&] {
      const HeightSource heights = OpenHeightsOf(CellOfFourTiles(), NamedTiles(paths), kTestPlace);
      // The same bytes read at once, from the start and from inside the file, runs that
      // end in it and past its end (filled with 0).
      for (int tile = 1; tile <= 4; ++tile) {
        const std::string& path = paths[static_cast<std::size_t>(tile - 1)];
        for (const auto& [first, size] : {std::pair<std::uint64_t, std::size_t>{0, 500 * 2402},
                                          {65535, 70000}, {kTileBytes - 4804, 4804}}) {
          SCOPED_TRACE("loaded from " + std::to_string(first) + ", tile " + path);
          ASSERT_TRUE(LoadTileBytes(heights, tile, first, size));
          const std::span<const unsigned char> held = LoadedTileBytes(heights, tile);
          ASSERT_EQ(held.size(), size);
          for (const std::uint64_t pos : group_positions) {
            if (pos - 1 < first || pos >= first + size) continue;
            const std::array<unsigned char, 2> plain = PlainRead(path, pos);
            EXPECT_EQ(held[pos - 1 - first], plain[0]) << "position " << pos;
            EXPECT_EQ(held[pos - first], plain[1]) << "position " << pos;
          }
        }
      }
      for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < group_positions.size(); ++i) {
          const std::uint64_t pos = group_positions[pass == 0 ? i : group_positions.size() - 1 - i];
          for (int tile = 1; tile <= 4; ++tile) {
            const std::string& path = paths[static_cast<std::size_t>(tile - 1)];
            SCOPED_TRACE(path + ", position " + std::to_string(pos));
            unsigned char bytes[2] = {0xAA, 0xAA};
            ReadTileBytes(heights, tile, pos, bytes, kTestPlace);
            const std::array<unsigned char, 2> plain = PlainRead(path, pos);
            ASSERT_EQ(bytes[0], plain[0]);
            ASSERT_EQ(bytes[1], plain[1]);
          }
        }
      }
    }), kReturned);
  }
}

// A point's height is the sample of a plain read at the place the sampling rule gives,
// in each of the four tiles: their first and last samples, both ends of a row, the
// rows on either side of the tiles' edges, and the even-position rule.
TEST(Sampling, HeightsAreThoseOfAPlainRead) {
  struct Case {
    std::string name;
    float Xp, Yp, Xarea, Yarea;
    int tile;
    std::uint64_t ReadPos;
  };
  // Cell 392/119: XGeo1 3.75 and YGeo1 48.1640625, all four tiles open.
  const std::vector<Case> cases = {
      {"DEM1 first sample", 0, 0, -100, -100, 1, 1},
      {"DEM1 start of its last row", 0, 220, -100, 14, 1, 2882401},
      {"DEM1 last sample, odd offset", 10, 220, 17, 14, 1, 2884801},
      {"DEM1 last sample, even offset", 3, 220, 17, 14, 1, 2884801},
      {"DEM2 first sample of its last row", 18, 220, 17, 14, 2, 2882401},
      {"DEM2 same sample, odd offset", 25, 220, 17, 14, 2, 2882401},
      {"DEM2 end of its first row", 0, 0, 200, -100, 2, 2401},
      {"DEM3 end of its first row", 10, 239, 17, 14, 3, 2401},
      {"DEM3 start of its last row", 0, 0, -100, 200, 3, 2882401},
      {"DEM4 first sample", 18, 239, 17, 14, 4, 1},
      {"DEM4 inside, even offset", 9, 112, 22, 22, 4, 237973},
      {"DEM4 inside, odd offset", 11, 112, 22, 22, 4, 237973},
      {"DEM4 inside, the sample before", 2, 112, 22, 22, 4, 237971},
      {"DEM4 last sample", 0, 0, 200, 200, 4, 2884801},
  };
  FixtureDir dir;
  std::vector<std::string> paths;
  for (int tile = 1; tile <= 4; ++tile)
    paths.push_back(dir.Write("DEM" + std::to_string(tile), TileBytes(static_cast<std::uint32_t>(tile), kTileBytes)));
  CellOrigin cell;
  cell.Xoffs = 0.75f;
  cell.Yoffs = 0.8359375f;
  StartRun();
  EXPECT_EQ(Ending([&] {
              const HeightSource heights = OpenHeightsOf(cell, NamedTiles(paths), kTestPlace);
              for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                const PointXY point{c.Xp, c.Yp};
                const DrawArea area{c.Xarea, c.Yarea};
                const SamplePlace at = LocateSample(point, area, cell, true, true);
                EXPECT_EQ(at.tile, c.tile);
                EXPECT_EQ(at.ReadPos, c.ReadPos);
                const float height = SampleHeight(heights, point, area);
                const std::array<unsigned char, 2> plain =
                    PlainRead(paths[static_cast<std::size_t>(c.tile - 1)], c.ReadPos);
                EXPECT_EQ(height, HeightFromBytes(plain[0], plain[1]));
              }
            }),
            kReturned);
}

// Points of the cell read from the rows that OpenHeights reads at once give the heights that
// reading each from its tile gives: cells all over their tiles, with one, two or four
// tiles open, the cell's corners and edges and points anywhere in it.
TEST(Sampling, HeldHeightsAreThoseOfTheReads) {
  FixtureDir dir;
  std::vector<std::string> paths;
  for (int tile = 1; tile <= 4; ++tile)
    paths.push_back(dir.Write("DEM" + std::to_string(tile), TileBytes(static_cast<std::uint32_t>(tile) * 7, kTileBytes)));
  std::mt19937 gen(20261224u);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<std::pair<float, float>> offsets = {
      {0, 0.0078125f}, {0.53125f, 0.6484375f}, {0.96875f, 1}, {0.5f, 0.1875f}, {0.875f, 0.75f}, {0.25f, 1}};
  for (int i = 0; i < 10; ++i) offsets.emplace_back(unit(gen), unit(gen));
  for (const auto& [Xoffs, Yoffs] : offsets) {
    SCOPED_TRACE("offsets " + std::to_string(Xoffs) + ", " + std::to_string(Yoffs));
    CellOrigin cell;
    cell.Xoffs = Xoffs;
    cell.Yoffs = Yoffs;
    StartRun();
    EXPECT_EQ(Ending([&] {
      const HeightSource heights = OpenHeightsOf(cell, NamedTiles(paths), kTestPlace);
      ASSERT_TRUE(heights.has_rows);
      std::size_t held_bytes = 0;
      for (int tile = 1; tile <= 4; ++tile) held_bytes += LoadedTileBytes(heights, tile).size();
      EXPECT_LE(held_bytes, 2 * 424 * 2402u) << "more than the rows of the cell";
      std::vector<std::pair<PointXY, DrawArea>> points = {
          {{0, 0}, {0, 0}}, {{256, 256}, {31, 31}}, {{256, 0}, {31, 0}}, {{0, 256}, {0, 31}}, {{128, 256}, {15, 31}}};
      for (int n = 0; n < 3000; ++n) {
        const float x = n % 3 == 0 ? static_cast<float>(gen() % 257) : unit(gen) * 256;
        const float y = n % 3 == 0 ? static_cast<float>(gen() % 257) : unit(gen) * 256;
        points.push_back({{x, y}, {static_cast<float>(gen() % 32), static_cast<float>(gen() % 32)}});
      }
      for (const auto& place : points) {
        const PointXY& point = place.first;
        const DrawArea& area = place.second;
        ASSERT_TRUE(AreaInCell(area) && PointInSubCell(point));
        ASSERT_EQ(HeightFromRows(heights, point, area), SampleHeight(heights, point, area))
            << "point " << point.Xp << ", " << point.Yp << " in area " << area.Xarea << ", " << area.Yarea;
      }
    }), kReturned);
  }
}

#ifdef __linux__
// The process's own memory as a tile, /proc/self/mem: a read of it fails where no page
// of the process lies, as a read of a bad sector does. Nothing lies at such a low
// address but what the test maps there.
class MemoryTile {
 public:
  static constexpr std::uintptr_t kBase = 0x200000;  // 2 MiB: a position inside a tile
  static constexpr std::size_t kPage = 4096;
  // One page at kBase + `at`, its bytes those of TileBytes(5, ...) from kBase + `at` on;
  // the 64 KiB block it lies in has no other page.
  explicit MemoryTile(std::uintptr_t at) {
    void* wanted = reinterpret_cast<void*>(kBase + at);
    void* got = ::mmap(wanted, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) return;
    if (got != wanted) {
      ::munmap(got, kPage);
      return;
    }
    page_ = static_cast<unsigned char*>(got);
    const std::string bytes = TileBytes(5, kBase + at + kPage);
    std::memcpy(page_, bytes.data() + kBase + at, kPage);
  }
  ~MemoryTile() {
    if (page_ != nullptr) ::munmap(page_, kPage);
  }
  MemoryTile(const MemoryTile&) = delete;
  MemoryTile& operator=(const MemoryTile&) = delete;
  bool mapped() const { return page_ != nullptr; }

 private:
  unsigned char* page_ = nullptr;
};

// A tile block that cannot be read ends nothing by itself: a sample in it whose own two
// bytes read is read on its own and gives its height, and only a sample whose own read
// fails ends the run, with the read's report at the sample's place.
TEST(TileReads, OnlyASampleThatCannotBeReadEndsTheRun) {
  constexpr std::uintptr_t kAt = 0x8000;  // the middle of the block from kBase
  MemoryTile tile(kAt);
  if (!tile.mapped()) GTEST_SKIP() << "no page can be mapped at " << MemoryTile::kBase + kAt;
  const std::string expected = TileBytes(5, MemoryTile::kBase + kAt + MemoryTile::kPage);
  const std::uint64_t good = MemoryTile::kBase + kAt + 100 + 1;  // 1-based positions
  const std::uint64_t last = MemoryTile::kBase + kAt + MemoryTile::kPage;  // its second byte lies past the page
  StartRun();
  EXPECT_EQ(Ending([&] {
              const HeightSource heights = OpenHeightsOf(CellOrigin{}, NamedTiles({"/proc/self/mem"}), kTestPlace);
              EXPECT_FALSE(heights.has_rows) << "the rows read from a place with no page";
              for (const std::uint64_t pos : {good, good + 2, good + 1000, good}) {
                unsigned char bytes[2] = {0xAA, 0xAA};
                ReadTileBytes(heights, 1, pos, bytes, kTestPlace);
                EXPECT_EQ(bytes[0], static_cast<unsigned char>(expected[pos - 1])) << "position " << pos;
                EXPECT_EQ(bytes[1], static_cast<unsigned char>(expected[pos])) << "position " << pos;
              }
            }),
            kReturned);
  for (const std::uint64_t pos : {good - 200, MemoryTile::kBase + 1, last}) {
    SCOPED_TRACE("position " + std::to_string(pos));
    StartRun();
    EXPECT_EQ(Ending([&] {
                const HeightSource heights = OpenHeightsOf(CellOrigin{}, NamedTiles({"/proc/self/mem"}), kTestPlace);
                unsigned char bytes[2] = {0xAA, 0xAA};
                ReadTileBytes(heights, 1, good, bytes, kTestPlace);
                ReadTileBytes(heights, 1, pos, bytes, kTestPlace);
              }),
              Ended(Failure::DeviceError, kTestPlace));
  }
}

// A tile whose bytes cannot be read ends the run with the read's own report, at the
// place of the read: nothing is mapped at offset 0 of the process's memory file.
TEST(TileReads, AFailingReadIsReported) {
  StartRun();
  EXPECT_EQ(Ending([&] {
              const HeightSource heights = OpenHeightsOf(CellOrigin{}, NamedTiles({"/proc/self/mem"}), kTestPlace);
              // Loading it whole fails quietly; the read then fails where it happens.
              EXPECT_FALSE(LoadTileBytes(heights, 1, 0, 2402));
              EXPECT_TRUE(LoadedTileBytes(heights, 1).empty());
              unsigned char bytes[2] = {0xAA, 0xAA};
              ReadTileBytes(heights, 1, 1, bytes, kTestPlace);
            }),
            Ended(Failure::DeviceError, kTestPlace));
}
#endif

}  // namespace
}  // namespace korvante
