// Tests of export: the GeoJSON text of small sources and LWM3 files, every position
// worked out by hand from the cell statement and the sampling rule; the kinds of
// geometry; the header's values; many files and a batch's cells in one layer; the
// refusals. ogrinfo and gdallocationinfo read the
// export of the demo material in the gis test (gis_check.py).
#include "batch/batch.h"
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
      {{"S.ASM", "--batch", "out", "-o", "O.geojson"}, 2, report + "give files or --batch OUTDIR, not both" + see},
      {{"--batch", "", "-o", "O.geojson"}, 2, report + "the batch's folder name is empty" + see},
      {{"--batch", "a", "--batch", "b", "-o", "O.geojson"}, 2, report + "option --batch given twice" + see},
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
      {{"S.ASM", "BAD.ASM", "--force", "-o", "BAD.ASM"}, 1,
       report + "BAD.ASM: is BAD.ASM itself; give another output name\n"},
      // One file that cannot be read stops the layer: nothing is written.
      {{"S.ASM", "NONE.ASM", "-o", "O.geojson"}, 1,
       report + "NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 (no such file)\n"},
      {{"S.ASM", "--force", "--samples", "-o", "tiles/N47E007B.DEM", "--tiles", "tiles"}, 1,
       report + "tiles/N47E007B.DEM: is the tile N47E007B.DEM; give another output name\n"},
      {{"S.ASM", "--samples", "-o", "O.geojson"}, 1,
       report + "DEM1 N47E007B.DEM is not in . (korvante-tiles needs names the tiles a source asks for)\n"},
      {{"NONE.ASM", "-o", "O.geojson"}, 1,
       report + "NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 (no such file)\n"},
      {{"BAD.ASM", "-o", "O.geojson"}, 1,
       report + "BAD.ASM: Funktionsaufruf unzul\xC3\xA4ssig in Modul KORVANTE an Adresse 2300:0071 "
                "(a statement that the program cannot cut into pieces)\n"},
      // A PNG, or a source of nothing at all, is no layer: nothing is written.
      {{"S.ASM", "PIC.ASM", "-o", "O.geojson"}, 1,
       report + "PIC.ASM: not an LWM source: it holds no lwmcellid statement and no LWM2 or LWM3 polygon\n"},
      {{"EMPTY.ASM", "-o", "O.geojson"}, 1,
       report + "EMPTY.ASM: not an LWM source: it holds no lwmcellid statement and no LWM2 or LWM3 polygon\n"},
      // In an LWM3 file a point needs two commas: the final pass's own place.
      {{"BAD3.TMP", "-o", "O.geojson"}, 1,
       report + "BAD3.TMP: Funktionsaufruf unzul\xC3\xA4ssig in Modul KORVANTE an Adresse 4300:0070 "
                "(a statement that the program cannot cut into pieces)\n"},
  };
  WriteFile("S.ASM", kCell + "        LWMPoly2Ex  1, 1, 0, 0\r\n        LWMPoint  0, 0\r\n");
  WriteFile("BAD.ASM", "        LWMPoly2Ex\r\n");
  WriteFile("PIC.ASM", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  WriteFile("EMPTY.ASM", "");
  WriteFile("BAD3.TMP", "        LWMPoly3Ex  1, 1, 0,  5, 0, 9, 0\r\n      LWMPoint3   1,  5\r\n");
  WriteFile("OLD.geojson", "old");
  fs::create_directory("tiles");
  ASSERT_TRUE(MakeTile("tiles/N47E007B.DEM", {}));
  const std::string tile = ReadFile("tiles/N47E007B.DEM");
  ExpectRefusals("export", cases);
  EXPECT_EQ(Listing("."), "BAD.ASM BAD3.TMP EMPTY.ASM OLD.geojson PIC.ASM S.ASM tiles");
  EXPECT_EQ(ReadFile("OLD.geojson"), "old");
  EXPECT_EQ(ReadFile("tiles/N47E007B.DEM"), tile);
}

// A line of a layer of several files: the file's own line, its properties led by its
// cell and file.
std::string Named(const std::string& line, const std::string& cell, const std::string& file) {
  // A Windows path's backslashes stand doubled in JSON text.
  std::string file_text;
  for (char c : file) file_text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return Replaced(line, "\"properties\": {",
                  "\"properties\": {\"cell\": \"" + cell + "\", \"file\": \"" + file_text + "\", ");
}

// The feature lines of `file` exported alone (with `args`), named for the layer; the last
// without its comma.
std::vector<std::string> AloneLines(const std::string& file, const std::string& cell,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> all = {"export", "--force", file, "-o", "ALONE.geojson"};
  all.insert(all.end(), args.begin(), args.end());
  const Result result = RunTool(all);
  EXPECT_EQ(result.code, 0) << result.err;
  std::vector<std::string> lines = TextLines(ReadFile("ALONE.geojson"));
  fs::remove("ALONE.geojson");
  std::vector<std::string> features(lines.begin() + 1, lines.end() - 1);
  for (std::string& line : features) line = Named(line, cell, file);
  if (!features.empty() && features.back().ends_with(",")) features.back().pop_back();
  return features;
}

// The layer of several files: a header, every file's lines in turn joined by commas, the end.
std::vector<std::string> LayerLines(const std::vector<std::vector<std::string>>& files) {
  std::vector<std::string> lines = {"{\"type\": \"FeatureCollection\", \"features\": ["};
  for (const std::vector<std::string>& file : files) {
    if (lines.size() > 1) lines.back() += ",";
    lines.insert(lines.end(), file.begin(), file.end());
  }
  lines.push_back("]}");
  return lines;
}

const std::string kTriangle = "        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0\r\n"
                              "        LWMPoly2Ex  3, 1, 0, 0\r\n        LWMPoint  0, 0\r\n"
                              "        LWMPoint  256, 0\r\n        LWMPoint  0, 256\r\n";

TEST_F(TilesTest, ExportOfManyFilesIsEachFileAloneNamed) {
  // Two cells, the second in a folder and without a cell statement, and an LWM3 file.
  WriteFile("A.ASM", kCell + kTriangle);
  fs::create_directory("more");
  WriteFile("more/B.ASM", "        LWMPoly2  1, 1, 0, 0\r\n        LWMPoint  128, 64\r\n");
  WriteFile("TEMP1.TMP", kCell + "        LWMDataAreaDrawPolygons  0, 0, 1, 1, 0\r\n"
                                 "        LWMPoly3Ex  2, 1, 0,  5, 0, 9, 0\r\n"
                                 "      LWMPoint3   1,   1,   5\r\n      LWMPoint3   256,   128,   9\r\n");
  fs::create_directory("tiles");
  ASSERT_TRUE(MakeTile("tiles/N47E007B.DEM", {"--base", "500", "--per-row", "1"}));
  ASSERT_TRUE(MakeTile("tiles/N00E000B.DEM", {"--base", "7"}));
  struct Case {
    std::vector<std::string> args;  // behind the files
    std::string out;
  };
  const Case cases[] = {
      {{}, "A.ASM: cell 400/120, 1 LWM2 polygon, 3 points\n"
           "more/B.ASM: no cell statement (corner 0, 0), 1 LWM2 polygon, 1 point\n"
           "TEMP1.TMP: cell 400/120, 1 LWM3 polygon, 2 points\n"
           "3 files -> L.geojson: 3 polygons, 6 points\n"},
      {{"--samples", "--tiles", "tiles"},
       "A.ASM: cell 400/120, 1 LWM2 polygon, 3 points, 3 samples\n"
       "more/B.ASM: no cell statement (corner 0, 0), 1 LWM2 polygon, 1 point, 1 sample\n"
       "TEMP1.TMP: cell 400/120, 1 LWM3 polygon, 2 points, 2 samples\n"
       "3 files -> L.geojson: 3 polygons, 6 points, 6 samples\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    const std::vector<std::string> want = LayerLines({AloneLines("A.ASM", "A.ASM", c.args),
                                                      AloneLines("more/B.ASM", "B.ASM", c.args),
                                                      AloneLines("TEMP1.TMP", "TEMP1.TMP", c.args)});
    std::vector<std::string> args = {"export", "--force", "A.ASM", "more/B.ASM", "TEMP1.TMP", "-o", "L.geojson"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result result = RunTool(args);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    const std::vector<std::string> got = TextLines(ReadFile("L.geojson"));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  }
  EXPECT_EQ(Listing("."), "A.ASM L.geojson TEMP1.TMP more tiles");
}

// A cell's line in a batch's record, as the batch writes it.
std::string RecordOf(const std::string& source, const std::string& folder, CellState state,
                     const std::string& output) {
  CellRecord record;
  record.source = source;
  record.folder = folder;
  record.state = state;
  record.output = output;
  if (state != CellState::Done) record.reason = "the check found: no LWM2 polygon";
  return RecordLine(record) + "\n";
}

// A batch's folder written by hand: cells done, failed and stopped, in the whole batch's
// record and in two shards'; a source in both takes the whole batch's line.
void WriteBatch() {
  fs::create_directories("out/A");
  fs::create_directories("out/B");
  fs::create_directories("out/C");
  fs::create_directories("out/D");
  WriteFile("out/A/OUTPUT.ASM", kCell + kTriangle);
  WriteFile("out/C/OUTPUT1.ASM", "        LWMPoly2  1, 1, 0, 0\r\n        LWMPoint  128, 64\r\n");
  WriteFile("out/D/OUTPUT.ASM", kCell + kTriangle);
  WriteFile("out/batch-record-1-of-2.jsonl", RecordOf("cells/A.ASM", "A", CellState::Done, "OUTPUT.ASM") +
                                                 RecordOf("cells/C.ASM", "C", CellState::Failed, ""));
  WriteFile("out/batch-record-2-of-2.jsonl", RecordOf("cells/B.ASM", "B", CellState::Failed, "") +
                                                 RecordOf("cells/D.ASM", "D", CellState::Stopped, "") +
                                                 "{\"cut off by a power\n");
  WriteFile("out/batch-record.jsonl", RecordOf("cells/C.ASM", "C", CellState::Done, "OUTPUT1.ASM"));
  // Not a record: its lines are no batch's word.
  WriteFile("out/batch-record-02-of-2.jsonl", RecordOf("cells/D.ASM", "D", CellState::Done, "OUTPUT.ASM"));
}

TEST_F(TilesTest, ExportOfABatchIsItsDoneCellsEachAloneNamed) {
  WriteBatch();
  const std::string a = Shown(PathOf("out") / "A" / "OUTPUT.ASM"), c = Shown(PathOf("out") / "C" / "OUTPUT1.ASM");
  const std::vector<std::string> want =
      LayerLines({AloneLines(a, "cells/A.ASM", {}), AloneLines(c, "cells/C.ASM", {})});
  const Result result = RunTool({"export", "--batch", "out", "-o", "B.geojson"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, Lines({a + ": cell 400/120, 1 LWM2 polygon, 3 points",
                               c + ": no cell statement (corner 0, 0), 1 LWM2 polygon, 1 point",
                               "2 files -> B.geojson: 2 polygons, 4 points",
                               "out: 2 cells not done (failed or stopped) left out"}));
  const std::vector<std::string> got = TextLines(ReadFile("B.geojson"));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST_F(TilesTest, ExportOfABatchRefuses) {
  const std::string report = "korvante-tiles export: ";
  WriteBatch();
  fs::create_directory("empty");
  fs::create_directories("failed/A");
  WriteFile("failed/batch-record.jsonl", RecordOf("A.ASM", "A", CellState::Failed, ""));
  fs::create_directories("outside/A");
  WriteFile("outside/batch-record.jsonl", RecordOf("A.ASM", "..", CellState::Done, "S.ASM"));
  WriteFile("S.ASM", kCell + kTriangle);
  const std::string missing = Shown(PathOf("out") / "A" / "OUTPUT.ASM");
  const std::vector<Refusal> cases = {
      {{"--batch", "none", "-o", "O.geojson"}, 1, report + "none: no such folder\n"},
      {{"--batch", "S.ASM", "-o", "O.geojson"}, 1, report + "S.ASM: not a folder\n"},
      {{"--batch", "empty", "-o", "O.geojson"}, 1,
       report + "empty: holds no batch record (batch-record.jsonl or batch-record-K-of-N.jsonl); give the "
                "folder a batch wrote with -o\n"},
      {{"--batch", "failed", "-o", "O.geojson"}, 1,
       report + "failed: no cell of its batch is done; there is nothing to export\n"},
      {{"--batch", "outside", "-o", "O.geojson"}, 1,
       report + "outside: the record's line for A.ASM names an output outside its cell's folder (.., S.ASM); "
                "it is not a batch's line\n"},
      {{"--batch", "out", "-o", "out/C/OUTPUT1.ASM", "--force"}, 1,
       report + "out/C/OUTPUT1.ASM: is " + Shown(PathOf("out") / "C" / "OUTPUT1.ASM") +
           " itself; give another output name\n"},
  };
  ExpectRefusals("export", cases);
  fs::remove("out/A/OUTPUT.ASM");
  ExpectRefusals("export", {{{"--batch", "out", "-o", "O.geojson"}, 1,
                             report + missing +
                                 ": the output of the done cell cells/A.ASM is missing; run the batch again to "
                                 "convert that cell again\n"}});
  EXPECT_FALSE(fs::exists("O.geojson"));
}

}  // namespace
}  // namespace korvante::tiles
