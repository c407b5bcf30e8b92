// Tests of export: the GeoJSON text of small sources and LWM3 files, every position
// worked out by hand from the cell statement and the sampling rule; the kinds of
// geometry; the header's values; the refusals. ogrinfo and gdallocationinfo read the
// export of the demo material in the gis test (gis_check.py).
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

// Cell 400/120: XGeo1 7.5, YGeo1 47.8125, Xoffs 0.5, Yoffs 0.1875; DEM1 N47E007B.DEM
// alone. A sub-cell is 0.0146484375 degrees wide and 0.010986328125 high.
const std::string kCell = "        LWMCellID  LWMCELL0, 400, 120\r\n";

const std::string kCellFeature =
    "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[7.5, 47.8125], "
    "[7.5, 47.4609375], [7.96875, 47.4609375], [7.96875, 47.8125], [7.5, 47.8125]]]}, \"properties\": "
    "{\"kind\": \"cell\", \"XCell1\": 400, \"YCell1\": 120, \"XGeo1\": 7.5, \"YGeo1\": 47.8125}}";

// The lines of a GeoJSON text that the tool writes one feature to a line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST_F(TilesTest, ExportWritesTheCellThePolygonAndTheSamples) {
  WriteFile("S.ASM", "        LWMFileHeader  513, 1, 0\r\n" + kCell +
                         "        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0\r\n"
                         "        LWMPoly2Ex  3, 1, 0, 0    ; a triangle\r\n"
                         "        LWMPoint  0, 0\r\n"
                         "; a comment inside\r\n"
                         "        LWMPoint  256, 0\r\n"
                         "        LWMPoint  0, 256\r\n");
  fs::create_directory("tiles");
  ASSERT_TRUE(MakeTile("tiles/N47E007B.DEM", {"--base", "1000", "--per-row", "1", "--per-col", "2"}));
  Result result = RunTool({"export", "S.ASM", "--samples", "--tiles", "tiles", "-o", "S.geojson"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "S.ASM -> S.geojson: cell 400/120, 1 LWM2 polygon, 3 points, 3 samples\n");
  // The triangle runs clockwise (east, then south-west): listed from its first point
  // backwards. The samples, by the rule of 1201 rows and 2402 bytes to a degree:
  //   0, 0:     PposY floor(0.1875 * 1201) = 225, PposX floor(0.5 * 2402) = 1201: column 600
  //   256, 0:   PposX floor(0.5146484375 * 2402) = 1236: column 618
  //   0, 256:   PposY floor(0.198486328125 * 1201) = 238
  // each centred 1/1200 degree a sample from 48 N, 7 E; height 1000 + row + 2 column.
  const std::vector<std::string> want = {
      "{\"type\": \"FeatureCollection\", \"features\": [",
      kCellFeature + ",",
      "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[[7.5, 47.8125], "
      "[7.5, 47.801513671875], [7.5146484375, 47.8125], [7.5, 47.8125]]]}, \"properties\": {\"kind\": "
      "\"polygon\", \"polygon\": 1, \"header\": \"LWMPoly2Ex  3, 1, 0, 0\", \"keyword\": \"LWMPoly2Ex\", "
      "\"value1\": 3, \"value2\": 1, \"value3\": 0, \"value4\": 0, \"points\": 3, \"area_x\": 0, \"area_y\": 0}},",
      "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [7.5, 47.8125, 2425]}, "
      "\"properties\": {\"kind\": \"sample\", \"polygon\": 1, \"point\": 1, \"x\": 0, \"y\": 0, \"tile\": "
      "\"N47E007B.DEM\", \"row\": 225, \"column\": 600, \"height\": 2425}},",
      "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [7.515, 47.8125, 2461]}, "
      "\"properties\": {\"kind\": \"sample\", \"polygon\": 1, \"point\": 2, \"x\": 256, \"y\": 0, \"tile\": "
      "\"N47E007B.DEM\", \"row\": 225, \"column\": 618, \"height\": 2461}},",
      "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [7.5, 47.80166666666667, 2438]}, "
      "\"properties\": {\"kind\": \"sample\", \"polygon\": 1, \"point\": 3, \"x\": 0, \"y\": 256, \"tile\": "
      "\"N47E007B.DEM\", \"row\": 238, \"column\": 600, \"height\": 2438}}",
      "]}",
  };
  const std::vector<std::string> got = TextLines(ReadFile("S.geojson"));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(Listing("."), "S.ASM S.geojson tiles");
}

TEST_F(TilesTest, ExportGeometryOfEachPolygon) {
  struct Case {
    std::string name;
    std::string polygon;   // the polygon's lines, behind a drawing area 0, 0
    std::string geometry;  // as written
  };
  const std::string head = "\"geometry\": ";
  const Case cases[] = {
      {"counter-clockwise stays",
       "        LWMPoly2  3, 1, 0, 0\r\n        LWMPoint  0, 0\r\n        LWMPoint  0, 256\r\n"
       "        LWMPoint  256, 0\r\n",
       "{\"type\": \"Polygon\", \"coordinates\": [[[7.5, 47.8125], [7.5, 47.801513671875], "
       "[7.5146484375, 47.8125], [7.5, 47.8125]]]}"},
      {"two points are a line",
       "        LWMPoly2Ex  2, 1, 0, 0\r\n        LWMPoint  256, 256\r\n        LWMPoint  0, 0\r\n",
       "{\"type\": \"LineString\", \"coordinates\": [[7.5146484375, 47.801513671875], [7.5, 47.8125]]}"},
      {"one point", "        LWMPoly2Ex  1, 1, 0, 0\r\n        LWMPoint  0, 0\r\n",
       "{\"type\": \"Point\", \"coordinates\": [7.5, 47.8125]}"},
      // A count of 0 still reads one line; one that is no point gives no point at all.
      {"no point", "        LWMPoly2Ex  0, 1, 0, 0\r\n        LWMDataAreaEnd\r\n", "null"},
      // The fields behind the second are not read; X and Y of 256 units a sub-cell.
      {"in area 2, 1", "        LWMPoly2Ex  1, 1, 0, 0\r\n        LWMPoint  128, 64, 99\r\n",
       "{\"type\": \"Point\", \"coordinates\": [7.53662109375, 47.79876708984375]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string area = c.name == "in area 2, 1" ? "2, 1" : "0, 0";
    WriteFile("S.ASM", kCell + "        LWMDataAreaDrawPolygons  0, 0, 1, " + area + "\r\n" + c.polygon);
    Result result = RunTool({"export", "--force", "S.ASM", "-o", "S.geojson"});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string line = TextLines(ReadFile("S.geojson"))[2];
    const std::size_t at = line.find(head) + head.size();
    EXPECT_EQ(line.substr(at, line.find(", \"properties\"") - at), c.geometry);
  }
}

TEST_F(TilesTest, ExportReadsLwm3FilesWithTheirHeights) {
  // A TEMP1.TMP as the first pass writes it (X and Y of 0 have become 1), and the same
  // polygon in an output, where the final pass has scaled the heights.
  const std::string block = "        LWMDataAreaDrawPolygons  0, 0, 1, 1, 0\r\n"
                            "        LWMPoly3Ex  2, 1, 0,  5, 0, 9, 0\r\n"
                            " \r\n"
                            "      LWMPoint3   1,   1,   5\r\n"
                            "      LWMPoint3   256,   128,   9\r\n"
                            " \r\n"
                            "\r\n";
  WriteFile("TEMP1.TMP", "        LWMFileHeader  768, 1, 0\r\n" + kCell + block + "\r\n");
  fs::create_directory("tiles");
  ASSERT_TRUE(MakeTile("tiles/N47E007B.DEM", {"--base", "3"}));
  Result result = RunTool({"export", "TEMP1.TMP", "-o", "T.geojson", "--samples", "--tiles", "tiles"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "TEMP1.TMP -> T.geojson: cell 400/120, 1 LWM3 polygon, 2 points, 2 samples\n");
  const std::vector<std::string> lines = TextLines(ReadFile("T.geojson"));
  ASSERT_EQ(lines.size(), 6u);
  // Area 1, 0: 7.5 + (1/256 + 1) * 0.0146484375, 47.8125 - 1/256 * 0.010986328125, ...
  EXPECT_EQ(lines[2],
            "{\"type\": \"Feature\", \"geometry\": {\"type\": \"LineString\", \"coordinates\": "
            "[[7.514705657958984, 47.81245708465576, 5], [7.529296875, 47.8070068359375, 9]]}, \"properties\": "
            "{\"kind\": \"polygon\", \"polygon\": 1, \"header\": \"LWMPoly3Ex  2, 1, 0,  5, 0, 9, 0\", "
            "\"keyword\": \"LWMPoly3Ex\", \"value1\": 2, \"value2\": 1, \"value3\": 0, \"value4\": 5, "
            "\"value5\": 0, \"value6\": 9, \"value7\": 0, \"points\": 2, \"area_x\": 1, \"area_y\": 0}},");
  // The samples carry the tile's height, not the file's.
  EXPECT_NE(lines[3].find("\"coordinates\": [7.515, 47.8125, 3]"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("\"height\": 3}}"), std::string::npos) << lines[4];
}

TEST_F(TilesTest, ExportShowsTheHeaderAsUtf8) {
  struct Case {
    std::string field;  // the second field of the header, as written
    std::string json;   // its value in the properties
  };
  const Case cases[] = {
      {"1.5", "1.5"},
      {"-2", "-2"},
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"\"a\\b\"", "\"\\\"a\\\\b\\\"\""},
      {"a\tb", "\"a\\u0009b\""},  // a tab inside is kept, escaped
      // Code page 850's a-umlaut and box corner, as JSON escapes of those characters
      // (a JSON reader sees "\xC3\xA4\xE2\x95\x94"); valid UTF-8 is kept as it is.
      {"\x84\xC9", "\"\\u00e4\\u2554\""},
      {"\xC3\xA4", "\"\xC3\xA4\""},
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},
      {"\xC3", "\"\\u251c\""},                       // a cut sequence: the byte alone
      {"\xED\xA0\x80", "\"\\u00dd\\u00e1\\u00c7\""},  // no surrogates in UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    WriteFile("S.ASM", kCell + "        LWMPoly2Ex  1," + c.field + ", 0, 0\r\n        LWMPoint  0, 0\r\n");
    Result result = RunTool({"export", "--force", "S.ASM", "-o", "S.geojson"});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string line = TextLines(ReadFile("S.geojson"))[2];
    const std::string key = "\"value2\": ";
    const std::size_t at = line.find(key) + key.size();
    EXPECT_EQ(line.substr(at, line.find(", \"value3\"") - at), c.json);
  }
}

TEST_F(TilesTest, ExportRefuses) {
  const std::string see = " (see 'korvante-tiles export --help')\n";
  const std::string report = "korvante-tiles export: ";
  const std::vector<Refusal> cases = {
      {{"-o", "O.geojson"}, 2, report + "no file given" + see},
      {{"S.ASM", "T.ASM", "-o", "O.geojson"}, 2, report + "give one file" + see},
      {{"S.ASM"}, 2, report + "no output file given (-o OUT.geojson)" + see},
      {{"S.ASM", "-o", ""}, 2, report + "the output file name is empty" + see},
      {{"S.ASM", "-o", "O.geojson", "--tiles", "tiles"}, 2, report + "--tiles is for --samples" + see},
      {{"S.ASM", "-o", "O.geojson", "--frob"}, 2, report + "unknown option --frob" + see},
      {{"S.ASM", "-o", "O.geojson", "-o", "P.geojson"}, 2, report + "option -o given twice" + see},
      {{"S.ASM", "--samples", "--tiles", "a", "--tiles", "b", "-o", "O.geojson"}, 2,
       report + "option --tiles given twice" + see},
      {{"S.ASM", "-o", "OLD.geojson"}, 1, report + "OLD.geojson: already exists; use --force to replace it\n"},
      // The program finds s.asm under any case, so the export may not replace it.
      {{"s.asm", "--force", "-o", "S.ASM"}, 1, report + "S.ASM: is s.asm itself; give another output name\n"},
      {{"S.ASM", "--force", "--samples", "-o", "tiles/N47E007B.DEM", "--tiles", "tiles"}, 1,
       report + "tiles/N47E007B.DEM: is the tile N47E007B.DEM; give another output name\n"},
      {{"S.ASM", "--samples", "-o", "O.geojson"}, 1,
       report + "DEM1 N47E007B.DEM is not in . (korvante-tiles needs names the tiles a source asks for)\n"},
      {{"NONE.ASM", "-o", "O.geojson"}, 1,
       report + "NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 (no such file)\n"},
      {{"BAD.ASM", "-o", "O.geojson"}, 1,
       report + "BAD.ASM: Funktionsaufruf unzul\xC3\xA4ssig in Modul KORVANTE an Adresse 2300:0071 "
                "(a statement that the program cannot cut into pieces)\n"},
      // In an LWM3 file a point needs two commas: the final pass's own place.
      {{"BAD3.TMP", "-o", "O.geojson"}, 1,
       report + "BAD3.TMP: Funktionsaufruf unzul\xC3\xA4ssig in Modul KORVANTE an Adresse 4300:0070 "
                "(a statement that the program cannot cut into pieces)\n"},
  };
  WriteFile("S.ASM", kCell + "        LWMPoly2Ex  1, 1, 0, 0\r\n        LWMPoint  0, 0\r\n");
  WriteFile("BAD.ASM", "        LWMPoly2Ex\r\n");
  WriteFile("BAD3.TMP", "        LWMPoly3Ex  1, 1, 0,  5, 0, 9, 0\r\n      LWMPoint3   1,  5\r\n");
  WriteFile("OLD.geojson", "old");
  fs::create_directory("tiles");
  ASSERT_TRUE(MakeTile("tiles/N47E007B.DEM", {}));
  const std::string tile = ReadFile("tiles/N47E007B.DEM");
  ExpectRefusals("export", cases);
  EXPECT_EQ(Listing("."), "BAD.ASM BAD3.TMP OLD.geojson S.ASM tiles");
  EXPECT_EQ(ReadFile("OLD.geojson"), "old");
  EXPECT_EQ(ReadFile("tiles/N47E007B.DEM"), tile);
}

}  // namespace
}  // namespace korvante::tiles
