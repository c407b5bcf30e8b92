// Tests of needs: the cell and tiles of a source, found by the program's own cell scan
// and tile naming, at the ends of the naming ranges; the tile search; many sources and
// their tiles each once; the failures.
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
      {{"A.ASM", "--missing"}, 2, "korvante-tiles needs: --missing needs the folder of the tiles: give --tiles DIR" + see},
      {{"A.ASM", "--tiles", "t", "--tiles", "u"}, 2, "korvante-tiles needs: --tiles is given twice" + see},
      {{"A.ASM", "--tiles", ""}, 2, "korvante-tiles needs: --tiles needs a directory" + see},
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

// Twenty cells in a row of ten columns and two rows, their statements spelt two ways:
// five tile columns (W072 to W068) in two tile rows (N44, and N43 for the southern row).
TEST_F(TilesTest, NeedsNamesEachTileOfManySourcesOnce) {
  std::vector<std::string> args;
  std::string sources;
  for (int y = 129; y <= 130; ++y) {
    for (int x = 231; x <= 240; ++x) {
      const std::string name = "C" + std::to_string(x) + "_" + std::to_string(y) + ".ASM";
      WriteFile(name, Source(std::to_string(x) + (x % 2 == 0 ? "," : ", ") + std::to_string(y)));
      args.push_back(name);
      sources += "source  " + name + "  XCell1 " + std::to_string(x) + ", YCell1 " + std::to_string(y) + "\n";
    }
  }
  fs::create_directory("tiles");
  WriteFile("tiles/N44W072B.DEM", std::string(kTileBytes, '\0'));
  WriteFile("tiles/n43w070b.dem", std::string(kTileBytes, '\0'));
  WriteFile("tiles/N44W068B.DEM", std::string(1000, '\0'));
  const std::string wrong = "not a tile: 1000 bytes; a tile has 2884802";
  const std::string shortfall = "korvante-tiles needs: 8 of 10 tiles missing or not usable in tiles\n";
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string out;  // behind the source lines, unless --missing
    std::string err;
  };
  const Case cases[] = {
      {{},
       0,
       Lines({"tile    N44W072B.DEM", "tile    N44W071B.DEM", "tile    N44W070B.DEM", "tile    N44W069B.DEM",
              "tile    N44W068B.DEM", "tile    N43W072B.DEM", "tile    N43W071B.DEM", "tile    N43W070B.DEM",
              "tile    N43W069B.DEM", "tile    N43W068B.DEM"}),
       ""},
      {{"--tiles", "tiles"},
       1,
       Lines({"tile    N44W072B.DEM  found", "tile    N44W071B.DEM  missing", "tile    N44W070B.DEM  missing",
              "tile    N44W069B.DEM  missing", "tile    N44W068B.DEM  " + wrong, "tile    N43W072B.DEM  missing",
              "tile    N43W071B.DEM  missing", "tile    N43W070B.DEM  found", "tile    N43W069B.DEM  missing",
              "tile    N43W068B.DEM  missing"}),
       shortfall},
      // For a download script: the names alone, the not usable one too.
      {{"--missing", "--tiles", "tiles"},
       1,
       Lines({"N44W071B.DEM", "N44W070B.DEM", "N44W069B.DEM", "N44W068B.DEM", "N43W072B.DEM", "N43W071B.DEM",
              "N43W069B.DEM", "N43W068B.DEM"}),
       shortfall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.options));
    std::vector<std::string> all = args;
    all.insert(all.begin() + 7, c.options.begin(), c.options.end());  // options go anywhere
    Result result = RunSubcommand("needs", all);
    const bool missing_only = !c.options.empty() && c.options[0] == "--missing";
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, (missing_only ? "" : sources) + c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// Of two names, the second is the tile folder unless it is a file; a source that cannot be
// read, or has no cell statement, is named and the others are still listed. Tiles go
// west to east from 180 W, as their names say.
TEST_F(TilesTest, NeedsTellsSourcesFromTheFolder) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const std::string w_cell = "cell    XCell1 231, YCell1 129\n"
                             "corner  XGeo1 -71.71875, YGeo1 44.6484375 (north-west; Xoffs 0.28125, Yoffs 0.3515625 in DEM1)\n";
  const std::string w = "source  W.ASM  XCell1 231, YCell1 129\n";
  const std::string e = "source  E.ASM  XCell1 767.5, YCell1 129\n";
  const std::string none = "korvante-tiles needs: NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 "
                           "(no such file)\n";
  const std::string nocell = "korvante-tiles needs: NOCELL.ASM: no usable lwmcellid statement, so its tiles are not known "
                             "(korvante would take the corner 0, 0)\n";
  const std::string sub = "korvante-tiles needs: sub: Pfad/Datei-Zugriffsfehler in Modul KORVANTE an Adresse 7000:0010 "
                          "(the path or file cannot be reached, or is a directory)\n";
  const Case cases[] = {
      // The old form: a folder, spelt in another case, or one that is not there.
      {{"W.ASM", "TILES"}, 0, "source  W.ASM\n" + w_cell + "DEM1    N44W072B.DEM  found\n", ""},
      {{"W.ASM", "gone"}, 1, "source  W.ASM\n" + w_cell + "DEM1    N44W072B.DEM  missing\n",
       "korvante-tiles needs: 1 of 1 tile missing in gone\n"},
      {{"W.ASM", "--tiles", "tiles"}, 0, "source  W.ASM\n" + w_cell + "DEM1    N44W072B.DEM  found\n", ""},
      // A file as the second name: two sources, also in another case.
      {{"W.ASM", "e.asm"}, 0, w + "source  e.asm  XCell1 767.5, YCell1 129\n" +
                                  "tile    N44W180B.DEM\ntile    N44W072B.DEM\ntile    N44E179B.DEM\n", ""},
      {{"NONE.ASM", "W.ASM", "sub", "NOCELL.ASM", "E.ASM", "--tiles", "tiles"}, 1,
       w + e + "tile    N44W180B.DEM  missing\ntile    N44W072B.DEM  found\ntile    N44E179B.DEM  missing\n",
       none + sub + nocell + "korvante-tiles needs: 2 of 3 tiles missing in tiles; 3 of 5 sources left out\n"},
      {{"W.ASM", "--missing", "tiles"}, 0, "", ""},
      {{"NONE.ASM", "W.ASM", "--missing", "--tiles", "tiles"}, 1, "",
       none + "korvante-tiles needs: 1 of 2 sources left out\n"},
      // With --missing one source without a cell statement fails: its N00E000 is nobody's tile.
      {{"NOCELL.ASM", "--missing", "--tiles", "tiles"}, 1, "", nocell + "korvante-tiles needs: 1 of 1 source left out\n"},
  };
  WriteFile("W.ASM", Source("231, 129"));
  WriteFile("E.ASM", Source("767.5, 129"));
  WriteFile("NOCELL.ASM", Source(""));
  fs::create_directory("sub");
  fs::create_directory("tiles");
  WriteFile("tiles/N44W072B.DEM", std::string(kTileBytes, '\0'));
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Result result = RunSubcommand("needs", c.args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(Listing("."), "E.ASM NOCELL.ASM W.ASM sub tiles");
}

}  // namespace
}  // namespace korvante::tiles
