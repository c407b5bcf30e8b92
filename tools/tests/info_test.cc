// Tests of info and of the tile names it reads the area from.
#include "tile/tile.h"
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

// The corner is the tile's south-west one, so the area runs one degree north and east of it: S06
// covers 6..5 S and W180 covers 180..179 W. Rebuilding the name from the corner shows that sign
// and degrees survived the parse, and that a lower-case name comes back in capitals.
TEST(TileNames, CornerAndArea) {
  struct Case {
    std::string name;
    std::string read;  // the name rebuilt from the corner, and the area; "-" for no tile name
  };
  // The refused names each break one rule: no B before the dot, a character behind the extension,
  // a letter among the digits, a wrong first letter, N where E or W belongs, and nothing at all.
  const Case cases[] = {
      {"N47E011B.DEM", "N47E011: 47..48 N, 11..12 E"},
      {"s06w006b.dem", "S06W006: 6..5 S, 6..5 W"},
      {"N00E000B.DEM", "N00E000: 0..1 N, 0..1 E"},
      {"S01W001B.DEM", "S01W001: 1..0 S, 1..0 W"},
      {"N89E179B.DEM", "N89E179: 89..90 N, 179..180 E"},
      {"S88W180B.DEM", "S88W180: 88..87 S, 180..179 W"},
      {"N47E011.DEM", "-"},
      {"N47E011B.DEMX", "-"},
      {"N47E11XB.DEM", "-"},
      {"X47E011B.DEM", "-"},
      {"N47N011B.DEM", "-"},
      {"", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileCorner corner;
    // The corner is used only after the parse has returned true; a refused name gives "-" without
    // looking at it.
    const std::string read =
        TileCornerOfName(c.name, corner) ? TileBaseName(corner) + ": " + AreaText(corner) : "-";
    EXPECT_EQ(read, c.read) << c.name;
  }
}

TEST_F(TilesTest, InfoShowsTheTile) {
  struct Case {
    std::string name;
    std::vector<std::string> synth;
    std::string out;
  };
  // A tile has 1201 x 1201 samples of two bytes: 1442401 samples, 2884802 bytes. Rows count from
  // the north and columns from the west, so the first case's SE corner is 100 - 2 * 1200 + 3 *
  // 1200 = 1300. In the second, -32767 must count as a height, since only -32768 is a void.
  const Case cases[] = {
      // Distinct corners show a flipped or transposed read.
      {"N47E011B.DEM", {"--base", "100", "--per-row", "-2", "--per-col", "3"},
       Lines({"N47E011B.DEM: 2884802 bytes, covers 47..48 N, 11..12 E", "  heights -2300 .. 3700", "  voids 0",
              "  corners NW 100, NE 3700, SW -2300, SE 1300"})},
      {"s06w006b.dem", {"--base", "7", "--set", "0,0=-32768", "--set", "5,5=-32768", "--set", "9,9=-32767",
                        "--set", "1200,1200=32767"},
       Lines({"s06w006b.dem: 2884802 bytes, covers 6..5 S, 6..5 W", "  heights -32767 .. 32767 (voids left out)",
              "  voids 2 (korvante reads them as -32768: run fill-voids first)",
              "  corners NW void, NE 7, SW 7, SE 32767"})},
      {"V.DEM", {"--base", "-32768"},
       Lines({"V.DEM: 2884802 bytes, area unknown: the name is not like N47E011B.DEM",
              "  heights none: every sample is a void",
              "  voids 1442401 (korvante reads them as -32768: run fill-voids first)",
              "  corners NW void, NE void, SW void, SE void"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    ASSERT_TRUE(MakeTile(c.name, c.synth));
    const std::string before = ReadFile(c.name);
    Result result = RunTool({"info", c.name});
    EXPECT_EQ(result.code, 0) << c.name;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    // Compared inside EXPECT_TRUE so that a failure does not print two tiles of almost 3 MB.
    EXPECT_TRUE(ReadFile(c.name) == before) << "tile changed: " << c.name;
  }
}

TEST_F(TilesTest, InfoRefuses) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const std::string see = " (see 'korvante-tiles info --help')\n";
  const std::string good = Lines({"N01E001B.DEM: 2884802 bytes, covers 1..2 N, 1..2 E", "  heights 5 .. 5",
                                  "  voids 0", "  corners NW 5, NE 5, SW 5, SE 5"});
  // Code 2 stands for a wrong call and 1 for a tile that could not be shown. Behind "--" a leading
  // dash no longer marks an option, so -N.DEM is looked for as a file, while -v is refused.
  const Case cases[] = {
      {{}, 2, "", "korvante-tiles info: no tile given" + see},
      {{"-v", "N01E001B.DEM"}, 2, "", "korvante-tiles info: unknown option -v" + see},
      // Each bad tile is named; the good one between them is still shown.
      {{"SHORT.DEM", "N01E001B.DEM", "LONG.DEM", "EMPTY.DEM", "NONE.DEM", "sub"}, 1, good,
       "korvante-tiles info: SHORT.DEM: 2884801 bytes; a tile has 2884802\n"
       "korvante-tiles info: LONG.DEM: 2884803 bytes; a tile has 2884802\n"
       "korvante-tiles info: EMPTY.DEM: 0 bytes; a tile has 2884802\n"
       "korvante-tiles info: NONE.DEM: cannot open: No such file or directory\n"
       "korvante-tiles info: sub: is a directory, not a file\n"},
      {{"--", "-N.DEM"}, 1, "", "korvante-tiles info: -N.DEM: cannot open: No such file or directory\n"},
  };
  ASSERT_TRUE(MakeTile("N01E001B.DEM", {"--base", "5"}));
  // One byte either side of the right size, so the check must be for the exact length.
  WriteFile("SHORT.DEM", std::string(kTileBytes - 1, '\0'));
  WriteFile("LONG.DEM", std::string(kTileBytes + 1, '\0'));
  WriteFile("EMPTY.DEM", "");
  fs::create_directory("sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Result result = RunSubcommand("info", c.args);
    EXPECT_EQ(result.code, c.code) << c.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // The cases share one set of files, and NONE.DEM is left out on purpose; the listing shows that
  // no run added or removed a name.
  EXPECT_EQ(Listing("."), "EMPTY.DEM LONG.DEM N01E001B.DEM SHORT.DEM sub");
}

}  // namespace
}  // namespace korvante::tiles
