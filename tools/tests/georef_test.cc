// Tests of georef: where the .hdr places each tile, that the tile and every existing
// file stay as they were, and the refusals. GDAL itself reads the files in the
// gis test (gis_check.py).
#include <cstdlib>
#include <map>

#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

// The label lines of an .hdr text: "NAME value", any run of blanks between.
std::map<std::string, std::string> Labels(const std::string& text) {
  std::map<std::string, std::string> labels;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::size_t blank = line.find(' ');
    const std::size_t value = line.find_first_not_of(' ', blank);
    if (blank != std::string::npos && value != std::string::npos) labels[line.substr(0, blank)] = line.substr(value);
    at = end + 1;
  }
  return labels;
}

TEST_F(TilesTest, GeorefPlacesTheFirstSampleOnTheNorthWestCorner) {
  struct Case {
    std::string tile;
    std::string ulx;  // longitude of sample (0, 0): the west edge
    std::string uly;  // its latitude: the north edge, one above the name's
  };
  const Case cases[] = {
      {"N44W072B.DEM", "-72", "45"}, {"S06W006B.DEM", "-6", "-5"}, {"N00E000B.DEM", "0", "1"},
      {"S01E179B.DEM", "179", "0"},  {"N89W180B.DEM", "-180", "90"}, {"s88e010b.dem", "10", "-87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    Clear();
    ASSERT_TRUE(MakeTile(c.tile, {"--base", "7", "--per-col", "1"}));
    const std::string tile = ReadFile(c.tile);
    Result result = RunTool({"georef", c.tile});
    const std::string base = c.tile.substr(0, 8);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, c.tile + " -> " + base + ".hdr, " + base + ".prj\n");
    std::map<std::string, std::string> labels = Labels(ReadFile(base + ".hdr"));
    EXPECT_EQ(labels["ULXMAP"], c.ulx);
    EXPECT_EQ(labels["ULYMAP"], c.uly);
    // 1/1200 degree, read back as the very same double.
    EXPECT_EQ(std::strtod(labels["XDIM"].c_str(), nullptr), 1.0 / 1200);
    EXPECT_EQ(std::strtod(labels["YDIM"].c_str(), nullptr), 1.0 / 1200);
    EXPECT_EQ(labels["NROWS"] + " " + labels["NCOLS"] + " " + labels["NBITS"] + " " + labels["PIXELTYPE"] + " " +
                  labels["BYTEORDER"] + " " + labels["NODATA"],
              "1201 1201 16 SIGNEDINT I -32768");
    EXPECT_EQ(ReadFile(base + ".prj").substr(0, 22), "GEOGCS[\"GCS_WGS_1984\",");
    EXPECT_EQ(ReadFile(c.tile), tile);
    EXPECT_EQ(Listing("."), c.tile + " " + base + ".hdr " + base + ".prj");
  }
}

TEST_F(TilesTest, GeorefNeverReplacesWithoutForce) {
  ASSERT_TRUE(MakeTile("N44W072B.DEM", {}));
  // The one sidecar that is there before.
  for (const std::string existing : {"N44W072B.hdr", "N44W072B.prj"}) {
    SCOPED_TRACE(existing);
    fs::remove("N44W072B.hdr");
    fs::remove("N44W072B.prj");
    WriteFile(existing, "mine");
    Result result = RunTool({"georef", "N44W072B.DEM"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "korvante-tiles georef: " + existing + ": already exists; use --force to replace it\n");
    // Neither is written: the other one does not appear beside the kept one.
    EXPECT_EQ(Listing("."), "N44W072B.DEM " + existing);
    EXPECT_EQ(ReadFile(existing), "mine");
    result = RunTool({"georef", "--force", "N44W072B.DEM"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Labels(ReadFile("N44W072B.hdr"))["ULXMAP"], "-72");
  }
}

TEST_F(TilesTest, GeorefRefusesAndGoesOnWithTheOthers) {
  ASSERT_TRUE(MakeTile("N10E010B.DEM", {}));
  ASSERT_TRUE(MakeTile("N11E010B.DEM", {"--length", "2884801"}));
  ASSERT_TRUE(MakeTile("TILE.DEM", {}));
  fs::create_directory("N12E010B.DEM");
  const std::string report = "korvante-tiles georef: ";
  Result result = RunTool({"georef", "N11E010B.DEM", "TILE.DEM", "N12E010B.DEM", "N13E010B.DEM", "N10E010B.DEM"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "N10E010B.DEM -> N10E010B.hdr, N10E010B.prj\n");
  EXPECT_EQ(result.err,
            Lines({report + "N11E010B.DEM: 2884801 bytes; a tile has 2884802",
                   report + "TILE.DEM: the name does not say where the tile lies; name it like N47E011B.DEM",
                   report + "N12E010B.DEM: is a directory, not a file",
                   report + "N13E010B.DEM: cannot open: No such file or directory"}));
  EXPECT_EQ(Listing("."), "N10E010B.DEM N10E010B.hdr N10E010B.prj N11E010B.DEM N12E010B.DEM TILE.DEM");

  const std::string see = " (see 'korvante-tiles georef --help')\n";
  EXPECT_EQ(RunTool({"georef"}).err, report + "no tile given" + see);
  EXPECT_EQ(RunTool({"georef", "-o", "X"}).err, report + "unknown option -o" + see);
}

}  // namespace
}  // namespace korvante::tiles
