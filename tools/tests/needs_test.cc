// Tests of needs: the cell and tiles of a source, found by the program's own cell scan
// and tile naming, at the ends of the naming ranges; the tile search; the failures.
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

// A source whose only statement is the cell statement `cell` (as written after the
// keyword and its first field); "" gives a source without one.
std::string Source(const std::string& cell) {
  std::string text = "; a source\r\n        LWMFileHeader  513, 1, 0\r\n";
  if (!cell.empty()) text += "        LWMCellID  LWMCELL0, " + cell + "\r\n";
  return text + "        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6\r\n";
}

TEST_F(TilesTest, NeedsNamesTheTilesOfTheCell) {
  struct Case {
    std::string cell;
    std::string out;  // the lines behind "source  S.ASM"
  };
  const std::string no_height = " (tested and opened, but no height is read from it)";
  const Case cases[] = {
      {"231, 129",
       Lines({"cell    XCell1 231, YCell1 129",
              "corner  XGeo1 -71.71875, YGeo1 44.6484375 (north-west; Xoffs 0.28125, Yoffs 0.3515625 in DEM1)",
              "DEM1    N44W072B.DEM"})},
      // East and south: all four tiles.
      {"401, 122",
       Lines({"cell    XCell1 401, YCell1 122",
              "corner  XGeo1 7.96875, YGeo1 47.109375 (north-west; Xoffs 0.96875, Yoffs 0.890625 in DEM1)",
              "DEM1    N47E007B.DEM", "DEM2    N47E008B.DEM", "DEM3    N46E007B.DEM", "DEM4    N46E008B.DEM"})},
      {"100, 300",
       Lines({"cell    XCell1 100, YCell1 300",
              "corner  XGeo1 -133.125, YGeo1 -15.46875 (north-west; Xoffs 0.875, Yoffs 0.46875 in DEM1)",
              "DEM1    S16W134B.DEM", "DEM2    S16W133B.DEM"})},
      // The east end: E179's east neighbour is W180; a cell that ends on 180 needs none.
      {"767.5, 129",
       Lines({"cell    XCell1 767.5, YCell1 129",
              "corner  XGeo1 179.765625, YGeo1 44.6484375 (north-west; Xoffs 0.765625, Yoffs 0.3515625 in DEM1)",
              "DEM1    N44E179B.DEM", "DEM2    N44W180B.DEM"})},
      {"767, 129",
       Lines({"cell    XCell1 767, YCell1 129",
              "corner  XGeo1 179.53125, YGeo1 44.6484375 (north-west; Xoffs 0.53125, Yoffs 0.3515625 in DEM1)",
              "DEM1    N44E179B.DEM"})},
      {"0, 129",
       Lines({"cell    XCell1 0, YCell1 129",
              "corner  XGeo1 -180, YGeo1 44.6484375 (north-west; Xoffs 0, Yoffs 0.3515625 in DEM1)",
              "DEM1    N44W180B.DEM"})},
      // The equator: N00's south neighbour is S01.
      {"384,255.5",
       Lines({"cell    XCell1 384, YCell1 255.5",
              "corner  XGeo1 0, YGeo1 0.17578125 (north-west; Xoffs 0, Yoffs 0.82421875 in DEM1)",
              "DEM1    N00E000B.DEM", "DEM3    S01E000B.DEM"})},
      {"384, 256",
       Lines({"cell    XCell1 384, YCell1 256",
              "corner  XGeo1 0, YGeo1 0 (north-west; Xoffs 0, Yoffs 1 in DEM1)",
              "DEM1    N00E000B.DEM" + no_height, "DEM3    S01E000B.DEM"})},
      // A north edge on a whole degree: the cell lies wholly in the southern tile.
      {"400, 128",
       Lines({"cell    XCell1 400, YCell1 128",
              "corner  XGeo1 7.5, YGeo1 45 (north-west; Xoffs 0.5, Yoffs 1 in DEM1)",
              "DEM1    N45E007B.DEM" + no_height, "DEM3    N44E007B.DEM"})},
      // Row 0 is 90 N, where no tile name has a latitude part.
      {"400, 0",
       Lines({"cell    XCell1 400, YCell1 0",
              "corner  XGeo1 7.5, YGeo1 90 (north-west; Xoffs 0.5, Yoffs 1 in DEM1)",
              "DEM1    E007B.DEM (short: the cell lies outside the degrees that tile names cover)",
              "DEM3    E007B.DEM (short: the cell lies outside the degrees that tile names cover)"})},
      {"",
       Lines({"cell    none: no usable lwmcellid statement, so korvante takes the corner 0, 0",
              "corner  XGeo1 0, YGeo1 0 (north-west; Xoffs 0, Yoffs 0 in DEM1)", "DEM1    N00E000B.DEM"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cell " + (c.cell.empty() ? std::string("(none)") : c.cell));
    WriteFile("S.ASM", Source(c.cell));
    Result result = RunTool({"needs", "S.ASM"});
    EXPECT_EQ(result.code, 0) << c.cell << ": " << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "source  S.ASM\n" + c.out) << c.cell;
  }
}

TEST_F(TilesTest, NeedsLooksForTheTilesInADirectory) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string tiles;  // the tile lines
    std::string err;
  };
  const Case cases[] = {
      // Found whatever the case of the name, also when the directory is spelt otherwise.
      {{"W.ASM", "tiles"}, 0, "DEM1    N44W072B.DEM  found\n", ""},
      {{"W.ASM", "TILES/"}, 0, "DEM1    N44W072B.DEM  found\n", ""},
      {{"W.ASM", "tiles\\"}, 0, "DEM1    N44W072B.DEM  found\n", ""},
      {{"W.ASM", "."}, 1, "DEM1    N44W072B.DEM  missing\n", "korvante-tiles needs: 1 of 1 tile missing in .\n"},
      {{"E.ASM", "tiles"}, 1, "DEM1    N44E179B.DEM  found\nDEM2    N44W180B.DEM  missing\n",
       "korvante-tiles needs: 1 of 2 tiles missing in tiles\n"},
      {{"E.ASM", "none"}, 1, "DEM1    N44E179B.DEM  missing\nDEM2    N44W180B.DEM  missing\n",
       "korvante-tiles needs: 2 of 2 tiles missing in none\n"},
  };
  WriteFile("W.ASM", Source("231, 129"));
  WriteFile("E.ASM", Source("767.5, 129"));
  fs::create_directory("tiles");
  WriteFile("tiles/n44w072b.dem", std::string(kTileBytes, '\0'));
  WriteFile("tiles/N44E179B.DEM", std::string(kTileBytes, '\0'));
  fs::create_directory("tiles/N44W180B.DEM");  // a directory is not a tile
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Result result = RunSubcommand("needs", c.args);
    EXPECT_EQ(result.code, c.code) << c.args[1];
    EXPECT_EQ(result.out.substr(result.out.find("\nDEM1") + 1), c.tiles) << c.args[1];
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(TilesTest, NeedsRefuses) {
  const std::string see = " (see 'korvante-tiles needs --help')\n";
  const std::vector<Refusal> cases = {
      {{}, 2, "korvante-tiles needs: no source file given" + see},
      {{"A.ASM", "d", "e"}, 2, "korvante-tiles needs: give one source file and at most one directory" + see},
      {{"-x", "A.ASM"}, 2, "korvante-tiles needs: unknown option -x" + see},
      // The program's own report, in one line, with what it means.
      {{"NONE.ASM"}, 1,
       "korvante-tiles needs: NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 (no such file)\n"},
      {{"sub"}, 1,
       "korvante-tiles needs: sub: Pfad/Datei-Zugriffsfehler in Modul KORVANTE an Adresse 7000:0010 "
       "(the path or file cannot be reached, or is a directory)\n"},
      {{"BIG.ASM"}, 1,
       "korvante-tiles needs: BIG.ASM: \xC3\x9C" "berlauf in Modul KORVANTE an Adresse 2200:0060 "
       "(a number too large for the program)\n"},
  };
  fs::create_directory("sub");
  WriteFile("BIG.ASM", Source("1e999, 5"));
  ExpectRefusals("needs", cases);
  EXPECT_EQ(Listing("."), "BIG.ASM sub");
}

}  // namespace
}  // namespace korvante::tiles
