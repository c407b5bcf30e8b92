// Tests of preview, read back through a small PNG reader of the test's own (zlib inflates,
// the row filters are undone here): the picture's size, the colours at known samples, the
// legend, and the source's points.
#include <zlib.h>

#include <cstdlib>
#include <map>

#include "picture/overview.h"
#include "picture/png.h"
#include "picture/relief.h"
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

struct Decoded {
  std::string error;  // empty when the file is a PNG this reader understands
  int width = 0;
  int height = 0;
  std::string rgb;
  static Decoded Error(std::string why) {
    Decoded d;
    d.error = std::move(why);
    return d;
  }
  Rgb At(int x, int y) const {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x));
    return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
            static_cast<unsigned char>(rgb[at + 2])};
  }
};

std::uint32_t Big32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

const unsigned char* Bytes(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// CRC-32 worked out the slow way, bit by bit, so that the reader checks the writer's
// chunk checksums with code of its own.
std::uint32_t SlowCrc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// One byte of a row back from its filter: `a` left, `b` above, `c` above-left.
int Unfiltered(int kind, int value, int a, int b, int c) {
  int prediction = 0;
  if (kind == 1) prediction = a;
  if (kind == 2) prediction = b;
  if (kind == 3) prediction = (a + b) / 2;
  if (kind == 4) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    prediction = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  }
  return (value + prediction) & 0xFF;
}

// Reads a PNG of 8-bit RGB rows without interlace, checking every length and CRC; zlib
// inflates the image data and checks its Adler-32; anything else is an error.
Decoded DecodePng(const std::string& png) {
  Decoded d;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return Decoded::Error("no PNG signature");
  std::string zlib;
  std::size_t at = 8;
  bool ended = false;
  while (!ended) {
    if (at + 12 > png.size()) return Decoded::Error("chunk cut off");
    const std::size_t length = Big32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return Decoded::Error(type + " cut off");
    if (SlowCrc32(png.substr(at + 4, length + 4)) != Big32(png, at + 8 + length)) return Decoded::Error(type + " CRC wrong");
    const std::string data = png.substr(at + 8, length);
    if (type == "IHDR") {
      d.width = static_cast<int>(Big32(data, 0));
      d.height = static_cast<int>(Big32(data, 4));
      if (data.substr(8) != std::string("\x08\x02\x00\x00\x00", 5)) return Decoded::Error("not 8-bit RGB");
    } else if (type == "IDAT") {
      zlib += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (at != png.size()) return Decoded::Error("bytes behind IEND");
  const std::size_t row = 3 * static_cast<std::size_t>(d.width);
  std::string raw((row + 1) * static_cast<std::size_t>(d.height) + 1, '\0');
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, Bytes(zlib), static_cast<uLong>(zlib.size())) != Z_OK) {
    return Decoded::Error("the zlib stream does not inflate");
  }
  if (raw_size + 1 != raw.size()) return Decoded::Error("image data of the wrong size");
  d.rgb.assign(row * static_cast<std::size_t>(d.height), '\0');
  for (std::size_t y = 0; y < static_cast<std::size_t>(d.height); ++y) {
    const int kind = raw[y * (row + 1)];
    if (kind > 4) return Decoded::Error("row filter " + std::to_string(kind));
    for (std::size_t i = 0; i < row; ++i) {
      auto byte = [&](std::size_t yy, std::size_t ii) { return static_cast<unsigned char>(d.rgb[yy * row + ii]); };
      const int a = i >= 3 ? byte(y, i - 3) : 0;
      const int b = y > 0 ? byte(y - 1, i) : 0;
      const int c = i >= 3 && y > 0 ? byte(y - 1, i - 3) : 0;
      const int value = static_cast<unsigned char>(raw[y * (row + 1) + 1 + i]);
      d.rgb[y * row + i] = static_cast<char>(Unfiltered(kind, value, a, b, c));
    }
  }
  return d;
}

TEST(Png, PicturesOfManySizesReadBack) {
  // From one pixel to rows of 65536 bytes and more; smooth pictures that pack well, and
  // noise that zlib cannot pack, which fills several IDAT chunks.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {3, 2}, {21845, 1}, {21846, 3}, {100, 700}, {600, 400}};
  for (const bool noise : {false, true}) {
    for (const auto& [w, h] : sizes) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (noise ? ", noise" : ", smooth"));
      Picture picture(w, h);
      std::uint32_t random = 12345;
      for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        random = random * 1103515245u + 12345u;
        picture.rgb[i] = static_cast<unsigned char>(noise ? random >> 24 : i * 7 + i / 3);
      }
      const Decoded d = DecodePng(EncodePng(picture));
      EXPECT_EQ(d.error, "");
      EXPECT_EQ(d.width, w);
      EXPECT_EQ(d.height, h);
      EXPECT_TRUE(d.rgb == std::string(picture.rgb.begin(), picture.rgb.end()));
    }
  }
}

std::string Describe(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST_F(TilesTest, PreviewPlacesTilesByTheirNames) {
  struct Point {
    int x;
    int y;
    Rgb colour;
  };
  struct Case {
    std::string what;
    std::vector<std::string> tiles;
    int width;
    int height;  // of the map; the legend strip is below it
    std::vector<Point> points;
    std::string out;
  };
  const Rgb low{38, 115, 57};     // the ramp's lowest colour
  const Rgb high{250, 250, 250};  // its highest
  const Case cases[] = {
      {"one tile: flat 0 with a peak of 1000 and a void",
       {"N10E010B.DEM"}, 1201, 1201,
       {{100, 100, low}, {600, 600, high}, {1200, 1200, kVoidColour}, {0, 0, low}},
       "P.png: 1201 x 1225 pixels, 1 tile, heights 0 .. 1000, 1 void (black)\n"},
      // Side by side: the west tile's east column is the east tile's west column.
      {"east of it", {"N10E011B.DEM", "N10E010B.DEM"}, 2401, 1201,
       {{600, 600, high}, {1800, 600, {143, 186, 92}}, {2400, 0, {143, 186, 92}}},
       "P.png: 2401 x 1225 pixels, 2 tiles, heights 0 .. 1000, 1 void (black)\n"},
      {"diagonal: the other corners have no tile", {"N10E010B.DEM", "N09E011B.DEM"}, 2401, 2401,
       {{600, 600, high}, {1800, 600, kNoTileColour}, {600, 1800, kNoTileColour}, {1800, 1800, {143, 186, 92}}},
       // The shared corner sample is the later tile's: its 250 covers the void.
       "P.png: 2401 x 2425 pixels, 2 tiles, heights 0 .. 1000\n"},
      // W180 lies east of E179, across the 180th meridian.
      {"across 180", {"N10W180B.DEM", "N10E179B.DEM"}, 2401, 1201,
       {{600, 600, low}, {1800, 600, high}},
       "P.png: 2401 x 1225 pixels, 2 tiles, heights 0 .. 250\n"},
  };
  ASSERT_TRUE(MakeTile("N10E010B.DEM", {"--set", "600,600=1000", "--set", "1200,1200=-32768"}));
  ASSERT_TRUE(MakeTile("N10E011B.DEM", {"--base", "250"}));
  ASSERT_TRUE(MakeTile("N09E011B.DEM", {"--base", "250"}));
  ASSERT_TRUE(MakeTile("N10E179B.DEM", {}));
  ASSERT_TRUE(MakeTile("N10W180B.DEM", {"--base", "250"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("P.png");
    std::vector<std::string> args = {"preview", "-o", "P.png"};
    args.insert(args.end(), c.tiles.begin(), c.tiles.end());
    Result result = RunTool(args);
    ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.what;
    const Decoded d = DecodePng(ReadFile("P.png"));
    ASSERT_EQ(d.error, "") << c.what;
    EXPECT_EQ(d.width, c.width) << c.what;
    EXPECT_EQ(d.height, c.height + kLegendHeight) << c.what;
    for (const Point& p : c.points) {
      EXPECT_EQ(Describe(d.At(p.x, p.y)), Describe(p.colour)) << c.what << " at " << p.x << "," << p.y;
    }
  }
}

// Drawn all the same, a tile whose bytes look swapped is named with the advice info gives,
// and a tile read right is not.
TEST_F(TilesTest, PreviewWarnsOfASwappedTile) {
  const auto smooth = [](int row, int col) { return 100 + row / 2 + col / 3; };
  WriteFile("N10E010B.DEM", Samples(kTileSide, true, smooth));
  WriteFile("N10E011B.DEM", Samples(kTileSide, false, smooth));
  Result result = RunTool({"preview", "-o", "P.png", "N10E011B.DEM", "N10E010B.DEM"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string first = result.out.substr(0, result.out.find('\n') + 1);
  EXPECT_EQ(result.out, first +
                            "N10E010B.DEM: bytes look swapped (high byte first, as in an .hgt file): make the tile "
                            "with korvante-tiles convert\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(TilesTest, PreviewLegendShowsTheRange) {
  ASSERT_TRUE(MakeTile("N10E010B.DEM", {"--base", "-5", "--set", "0,0=1000"}));
  ASSERT_EQ(RunTool({"preview", "-o", "P.png", "N10E010B.DEM"}).code, 0);
  const Decoded d = DecodePng(ReadFile("P.png"));
  ASSERT_EQ(d.error, "");
  const int top = 1201;
  // "-5" at the left, "1000" at the right (glyphs 5 x 7 drawn 2 x 2, 5 pixels in), the
  // bar between them from the lowest colour to the highest.
  // The fourth glyph row: the minus sign's bar (x 5..14), the gap, the 5's right pixel.
  std::string ink;
  for (int x : {5, 14, 15, 16, 17, 25, 26}) ink += d.At(x, top + 5 + 6) == kLegendInk ? '#' : '.';
  EXPECT_EQ(ink, "##...##");
  // The last 0 of "1000" (x 1186..1195): its second row has the outer pixels only.
  ink.clear();
  for (int x : {1186, 1187, 1188, 1193, 1194, 1195, 1196}) ink += d.At(x, top + 5 + 2) == kLegendInk ? '#' : '.';
  EXPECT_EQ(ink, "##..##.");
  // The bar runs from x 37 to 1139.
  EXPECT_EQ(Describe(d.At(36, top + 10)), Describe(kLegendPaper));
  EXPECT_EQ(Describe(d.At(37, top + 10)), "38,115,57");
  EXPECT_EQ(Describe(d.At(1139, top + 10)), "250,250,250");
  EXPECT_EQ(Describe(d.At(1140, top + 10)), Describe(kLegendPaper));
  EXPECT_EQ(Describe(d.At(600, top + 1)), Describe(kLegendPaper));
}

// A region wider or taller than 4 degrees: every Nth sample of each row and column, N
// the least that keeps both sides within 4096 pixels, and tiles not given drawn grey.
TEST_F(TilesTest, PreviewOfARegionScalesItDown) {
  struct Point {
    int x;
    int y;
    Rgb colour;
  };
  struct Case {
    std::string what;
    std::vector<std::string> tiles;
    int width;
    int height;  // of the map
    std::vector<Point> points;
    std::string out;
  };
  const Rgb low{38, 115, 57};
  const Rgb high{250, 250, 250};
  const Rgb quarter{143, 186, 92};  // 250 of 0 .. 1000
  // N10E010 holds a peak at sample 600,600 (a pixel's), a higher one at 601,601 (between
  // pixels, so never shown scaled down) and a void in its south-east corner.
  const Case cases[] = {
      // 12 x 8 degrees, 14401 x 9601 samples: every 4th, 3601 x 2401 pixels; N10E010 is
      // the south-west corner (pixel rows 2100 ..), N17E021 the north-east, the rest grey.
      {"12 x 8, two corners", {"N10E010B.DEM", "N17E021B.DEM"}, 3601, 2401,
       {{150, 2250, high}, {151, 2250, low}, {0, 2400, low}, {300, 2400, kVoidColour}, {301, 2400, kNoTileColour},
        {1800, 1200, kNoTileColour}, {3450, 150, quarter}, {3600, 0, quarter}, {3299, 0, kNoTileColour}},
       "P.png: 3601 x 2425 pixels, a pixel every 4 samples, 2 tiles, heights 0 .. 1000, 1 void (black)\n"},
      // 5 x 1 degrees: every 2nd sample, 3001 x 601.
      {"5 x 1", {"N10E014B.DEM", "N10E010B.DEM"}, 3001, 601,
       {{300, 300, high}, {2700, 300, quarter}, {1200, 300, kNoTileColour}, {600, 600, kVoidColour}},
       "P.png: 3001 x 625 pixels, a pixel every 2 samples, 2 tiles, heights 0 .. 1000, 1 void (black)\n"},
      // Near 4 x 4 as ever: one pixel a sample, the hidden peak now shown.
      {"4 x 1", {"N10E013B.DEM", "N10E010B.DEM"}, 4801, 1201,
       {{1800, 600, kNoTileColour}, {0, 0, low}},
       "P.png: 4801 x 1225 pixels, 2 tiles, heights 0 .. 2000, 1 void (black)\n"},
  };
  ASSERT_TRUE(MakeTile("N10E010B.DEM", {"--set", "600,600=1000", "--set", "601,601=2000", "--set", "1200,1200=-32768"}));
  for (const char* name : {"N17E021B.DEM", "N10E014B.DEM", "N10E013B.DEM"}) ASSERT_TRUE(MakeTile(name, {"--base", "250"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("P.png");
    std::vector<std::string> args = {"preview", "-o", "P.png"};
    args.insert(args.end(), c.tiles.begin(), c.tiles.end());
    const Result result = RunTool(args);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    const Decoded d = DecodePng(ReadFile("P.png"));
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height + kLegendHeight);
    for (const Point& p : c.points) EXPECT_EQ(Describe(d.At(p.x, p.y)), Describe(p.colour)) << p.x << "," << p.y;
  }
}

// Cell 400/120: XGeo1 7.5, YGeo1 47.8125, Xoffs 0.5, Yoffs 0.1875, one tile N47E007.
const std::string kSource =
    "        LWMFileHeader  513, 1, 0\r\n"
    "        LWMCellID  LWMCELL0, 400, 120\r\n"
    "        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0\r\n"
    "        LWMPoly2Ex  3, 1, 0, 0   ; lwmpoint 5, 5 in a comment is no point\r\n"
    "        LWMPoint  128, 0\r\n"
    ";       LWMPoint  900, 900\r\n"
    "        LWMLabel  x   ; lwmpoint 9, 9\r\n"
    "        LWMPoint  136, 0\r\n"
    "        LWMPoint  0, 256\r\n"
    "        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31\r\n"
    "        LWMPoly2  1, 1, 0, 0\r\n"
    "        LWMPoint  256, 256\r\n";

TEST_F(TilesTest, PreviewDrawsTheSourcesPointsWhereTheyAreSampled) {
  ASSERT_TRUE(MakeTile("N47E007B.DEM", {}));
  ASSERT_TRUE(MakeTile("N45E007B.DEM", {}));
  WriteFile("S.ASM", kSource);
  Result result = RunTool({"preview", "-o", "P.png", "N47E007B.DEM", "--source", "S.ASM"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, Lines({"P.png: 1201 x 1225 pixels, 1 tile, heights 0 .. 0",
                               "S.ASM: 2 polygons, 4 points drawn"}));
  const Decoded d = DecodePng(ReadFile("P.png"));
  ASSERT_EQ(d.error, "");
  // Worked out by hand from the sampling rule:
  //   128, 0: PposX floor((0.5 + 0.00732421875) * 2402) = 1218, even, so byte 1219:
  //           sample 609; PposY floor(0.1875 * 1201) = 225.
  //   136, 0: PposX 1219, odd: the same sample 609 of row 225.
  //   0, 256: PposX 1201 (sample 600), PposY floor(0.198486328125 * 1201) = 238.
  //   256, 256 in area 31, 31: PposX floor(0.96875 * 2402) = 2326 (sample 1163),
  //           PposY floor(0.5390625 * 1201) = 647.
  const Rgb magenta = kPointColour;
  const Rgb ground{38, 115, 57};
  struct Pixel {
    int x;
    int y;
    Rgb colour;
  };
  const Pixel pixels[] = {
      {609, 225, magenta}, {600, 238, magenta}, {1163, 647, magenta},
      {608, 224, magenta}, {610, 226, magenta},  // the 3 x 3 mark
      {607, 225, ground},  {612, 225, ground},   // beside the mark, off the edges
      {900, 900, ground},                        // the commented point is not drawn
      {1163, 649, ground},                       // the single point has a mark, no edges
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(Describe(d.At(p.x, p.y)), Describe(p.colour)) << p.x << "," << p.y;
  }
  // An edge joins 609,225 and 600,238: a pixel on the way is drawn.
  EXPECT_EQ(Describe(d.At(605, 231)), Describe(magenta));

  // A cell on 45 N is read from the southern tile only: with N45 alone nothing is drawn.
  std::string south = kSource;
  south.replace(south.find("400, 120"), 8, "400, 128");
  WriteFile("S45.ASM", south);
  result = RunTool({"preview", "-o", "Q.png", "N45E007B.DEM", "--source", "S45.ASM"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, Lines({"Q.png: 1201 x 1225 pixels, 1 tile, heights 0 .. 0",
                               "S45.ASM: 2 polygons, 0 points drawn",
                               "S45.ASM: 4 points read from DEM3 N44E007B.DEM, which is not among the tiles: not drawn"}));

  // Scaled down (6 degrees north to south: every 2nd sample), a point is drawn in the
  // pixel its sample lies in: sample 609 of row 225 in pixel 304, 112.
  ASSERT_TRUE(MakeTile("N42E007B.DEM", {}));
  result = RunTool({"preview", "-o", "R.png", "N47E007B.DEM", "N42E007B.DEM", "--source", "S.ASM"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, Lines({"R.png: 601 x 3625 pixels, a pixel every 2 samples, 2 tiles, heights 0 .. 0",
                               "S.ASM: 2 polygons, 4 points drawn"}));
  const Decoded scaled = DecodePng(ReadFile("R.png"));
  ASSERT_EQ(scaled.error, "");
  EXPECT_EQ(Describe(scaled.At(304, 112)), Describe(magenta));
  EXPECT_EQ(Describe(scaled.At(306, 112)), Describe(ground));
}

TEST_F(TilesTest, PreviewRefuses) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const std::string see = " (see 'korvante-tiles preview --help')\n";
  const std::string report = "korvante-tiles preview: ";
  const Case cases[] = {
      {{"N10E010B.DEM"}, 2, report + "no output picture given (-o OUT.png)" + see},
      {{"-o", "P.png"}, 2, report + "no tile given" + see},
      {{"-o", "P.png", "-o", "Q.png", "N10E010B.DEM"}, 2, report + "option -o given twice" + see},
      {{"-o", "", "N10E010B.DEM"}, 2, report + "the output file name is empty" + see},
      {{"-o", "P.png", "N10E010B.DEM", "--source"}, 2, report + "option --source needs a value" + see},
      {{"-o", "P.png", "--source", "S.ASM", "--source", "S.ASM", "N10E010B.DEM"}, 2,
       report + "option --source given twice" + see},
      {{"-o", "P.png", "--big", "N10E010B.DEM"}, 2, report + "unknown option --big" + see},
      {{"-o", "P.png", "T.DEM"}, 1,
       report + "T.DEM: the name does not say where the tile lies; name it like N47E011B.DEM\n"},
      {{"-o", "P.png", "N10E010B.DEM", "./N10E010B.DEM"}, 1,
       report + "./N10E010B.DEM: the same tile as N10E010B.DEM (N10E010)\n"},
      {{"-o", "P.png", "N11E010B.DEM"}, 1, report + "N11E010B.DEM: 2402 bytes; a tile has 2884802\n"},
      {{"-o", "P.png", "N12E010B.DEM"}, 1, report + "N12E010B.DEM: cannot open: No such file or directory\n"},
      {{"--force", "-o", "N10E010B.DEM", "N10E010B.DEM"}, 1,
       report + "N10E010B.DEM: is the input N10E010B.DEM itself; give another output name\n"},
      {{"--force", "-o", "S.ASM", "N10E010B.DEM", "--source", "S.ASM"}, 1,
       report + "S.ASM: is the source S.ASM itself; give another output name\n"},
      // The program finds s.asm under any case, so the picture may not replace it.
      {{"--force", "-o", "S.ASM", "N10E010B.DEM", "--source", "s.asm"}, 1,
       report + "S.ASM: is the source s.asm itself; give another output name\n"},
      {{"-o", "OLD.png", "N10E010B.DEM"}, 1, report + "OLD.png: already exists; use --force to replace it\n"},
      // Where the program would stop on the source, the tool says so in the program's words.
      {{"-o", "P.png", "N10E010B.DEM", "--source", "NONE.ASM"}, 1,
       report + "NONE.ASM: Datei nicht gefunden in Modul KORVANTE an Adresse 7000:0010 (no such file)\n"},
      {{"-o", "P.png", "N10E010B.DEM", "--source", "CUT.ASM"}, 1,
       report + "CUT.ASM: Eingabe \xC3\xBC" "ber das Ende der Datei hinaus in Modul KORVANTE an Adresse 2100:0010 "
                "(the file ends inside a polygon: fewer points than its header announces)\n"},
      {{"-o", "P.png", "N10E010B.DEM", "--source", "BAD.ASM"}, 1,
       report + "BAD.ASM: Funktionsaufruf unzul\xC3\xA4ssig in Modul KORVANTE an Adresse 2300:0071 "
                "(a statement that the program cannot cut into pieces)\n"},
  };
  ASSERT_TRUE(MakeTile("N10E010B.DEM", {}));
  ASSERT_TRUE(MakeTile("T.DEM", {}));
  ASSERT_TRUE(MakeTile("N11E010B.DEM", {"--length", "2402"}));
  WriteFile("S.ASM", kSource);
  WriteFile("CUT.ASM", kSource.substr(0, kSource.find(";       LWMPoint")));
  WriteFile("BAD.ASM", "        LWMPoly2Ex\r\n");
  WriteFile("OLD.png", "old");
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(".")) before[entry.path().filename().string()] = ReadFile(entry.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Result result = RunSubcommand("preview", c.args);
    EXPECT_EQ(result.code, c.code) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::directory_iterator(".")) after[entry.path().filename().string()] = ReadFile(entry.path());
    EXPECT_TRUE(after == before) << "files changed by: " << c.err;
  }
}


// The cell of kSource with its triangle's corners and, in area 31, 31, one point.
const std::string kCellSource =
    "        LWMCellID  LWMCELL0, 400, 120\r\n"
    "        LWMDataAreaDrawPolygons  0, 0, 1, 0, 0\r\n"
    "        LWMPoly2Ex  3, 1, 0, 0\r\n"
    "        LWMPoint  0, 0\r\n"
    "        LWMPoint  256, 0\r\n"
    "        LWMPoint  0, 256\r\n"
    "        LWMDataAreaDrawPolygons  0, 0, 1, 31, 31\r\n"
    "        LWMPoly2  1, 1, 0, 0\r\n"
    "        LWMPoint  256, 256\r\n";

bool Bluish(const Rgb& c) { return c.b > c.r && c.b > c.g; }

TEST_F(TilesTest, PreviewOfTheCellAlone) {
  // Height 1000 + row + 2 column, and a void under the point of area 31, 31.
  ASSERT_TRUE(MakeTile("N47E007B.DEM", {"--base", "1000", "--per-row", "1", "--per-col", "2", "--set",
                                        "647,1163=-32768"}));
  WriteFile("S.ASM", kCellSource);
  Result result = RunTool({"preview", "--cell", "--scale", "2", "-o", "P.png", "N47E007B.DEM", "--source", "S.ASM"});
  ASSERT_EQ(result.code, 0) << result.err;
  // The cell spans samples 600 .. 1162.5 east and 225 .. 646.875 south of the tile's
  // corner; with 12 around it the picture shows columns 588 .. 1175, rows 213 .. 659.
  EXPECT_EQ(result.out, Lines({"P.png: 1176 x 942 pixels, cell 400/120, 2 pixels a sample, ground 2389 .. 4009, "
                               "points 2425 .. 2461, 1 on voids (black)",
                               "S.ASM: 2 polygons, 4 points drawn"}));
  const Decoded d = DecodePng(ReadFile("P.png"));
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.width, 1176);
  ASSERT_EQ(d.height, 894 + 2 * kLegendHeight);
  // The samples read (as in the export test): row 225 column 600 (height 2425), row 225
  // column 618 (2461), row 238 column 600 (2438); the void at row 647, column 1163.
  // A sample (row, column) has its middle at pixel (2 (column - 588) + 1, 2 (row - 213) + 1).
  const Rgb lowest = d.At(25, 25), highest = d.At(61, 25), middle = d.At(25, 51);
  EXPECT_NE(Describe(lowest), Describe(highest));
  EXPECT_NE(Describe(middle), Describe(lowest));
  EXPECT_NE(Describe(middle), Describe(highest));
  // The points' legend bar: its ends are the lowest and highest point's colours. It runs
  // from x 141 (behind "POINTS" and "2425") to 1090 (ahead of "2461 M") in rows 923 ..
  const int bar_row = 894 + kLegendHeight + 5 + 6;
  EXPECT_EQ(Describe(d.At(141, bar_row)), Describe(lowest));
  EXPECT_EQ(Describe(d.At(1090, bar_row)), Describe(highest));
  EXPECT_EQ(Describe(d.At(1091, bar_row)), Describe(kLegendPaper));
  // The void reads black in a white rim.
  EXPECT_EQ(Describe(d.At(1151, 869)), Describe(kVoidColour));
  EXPECT_EQ(Describe(d.At(1152, 869)), "255,255,255");
  // Water inside the triangle, none outside it.
  EXPECT_TRUE(Bluish(d.At(30, 30))) << Describe(d.At(30, 30));
  EXPECT_FALSE(Bluish(d.At(300, 300))) << Describe(d.At(300, 300));
  EXPECT_FALSE(Bluish(d.At(45, 45))) << Describe(d.At(45, 45));  // beyond the long edge

  // Without the tile that the points read, nothing of them is drawn.
  ASSERT_TRUE(MakeTile("N46E007B.DEM", {}));
  result = RunTool({"preview", "--cell", "--scale", "1", "-o", "Q.png", "N46E007B.DEM", "--source", "S.ASM"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out,
            Lines({"Q.png: 588 x 495 pixels, cell 400/120, 1 pixel a sample, ground none, points none",
                   "S.ASM: 2 polygons, 0 points drawn",
                   "S.ASM: 4 points read from DEM1 N47E007B.DEM, which is not among the tiles: not drawn"}));
}

// A drawing area far off the cell, at any distance, is drawn as one just beyond the
// picture: nothing of its box shows, whether its place fits a whole number or not.
TEST_F(TilesTest, PreviewOfTheCellLeavesOutAreasFarOff) {
  ASSERT_TRUE(MakeTile("N47E007B.DEM", {"--base", "1000", "--per-row", "1", "--per-col", "2"}));
  const auto picture = [&](const std::string& column, const std::string& row) {
    WriteFile("S.ASM", Replaced(kCellSource, "1, 31, 31", "1, " + column + ", " + row));
    const Result result =
        RunTool({"preview", "--cell", "--scale", "2", "-o", "P.png", "N47E007B.DEM", "--source", "S.ASM"});
    EXPECT_EQ(result.code, 0) << result.err;
    const std::string png = ReadFile("P.png");
    fs::remove("P.png");
    return result.out + png;
  };
  const std::string east = picture("2000", "0");
  for (const char* column : {"1E+10", "3E+38", "2147483648"}) EXPECT_EQ(picture(column, "0"), east) << column;
  const std::string west = picture("-2000", "-2000");
  for (const char* place : {"-1E+10", "-3E+38"}) EXPECT_EQ(picture(place, place), west) << place;
}

TEST_F(TilesTest, PreviewOfTheCellRefuses) {
  const std::string see = " (see 'korvante-tiles preview --help')\n";
  const std::string report = "korvante-tiles preview: ";
  const std::vector<Refusal> cases = {
      {{"--cell", "-o", "P.png", "N47E007B.DEM"}, 2, report + "--cell needs --source SOURCE.ASM" + see},
      {{"--scale", "2", "-o", "P.png", "N47E007B.DEM"}, 2, report + "--scale is for --cell" + see},
      {{"--cell", "--scale", "0", "-o", "P.png", "N47E007B.DEM", "--source", "S.ASM"}, 2,
       report + "--scale takes a whole number from 1 to 8" + see},
      {{"--cell", "--scale", "9", "-o", "P.png", "N47E007B.DEM", "--source", "S.ASM"}, 2,
       report + "--scale takes a whole number from 1 to 8" + see},
      {{"--cell", "--scale", "2", "--scale", "2", "-o", "P.png", "N47E007B.DEM", "--source", "S.ASM"}, 2,
       report + "option --scale given twice" + see},
      {{"--cell", "-o", "P.png", "N47E007B.DEM", "--source", "NORTH.ASM"}, 1,
       report + "NORTH.ASM: the cell lies outside the degrees that tile names cover (DEM1 E007B.DEM)\n"},
      {{"--cell", "-o", "P.png", "N47E007B.DEM", "X.DEM", "--source", "S.ASM"}, 1,
       report + "X.DEM: the name does not say where the tile lies; name it like N47E011B.DEM\n"},
      {{"--cell", "-o", "P.png", "N47E007B.DEM", "./N47E007B.DEM", "--source", "S.ASM"}, 1,
       report + "./N47E007B.DEM: the same tile as N47E007B.DEM (N47E007)\n"},
  };
  ASSERT_TRUE(MakeTile("N47E007B.DEM", {}));
  WriteFile("S.ASM", kCellSource);
  WriteFile("NORTH.ASM", "        LWMCellID  LWMCELL0, 400, 0\r\n");
  ExpectRefusals("preview", cases);
  EXPECT_EQ(Listing("."), "N47E007B.DEM NORTH.ASM S.ASM");
}

// The batch's overview: cells of the size korvante's cells are (0.46875 x 0.3515625
// degrees) from 7.5 E, 47.8125 N: done in the north-west, failed east of it, not run
// south of it, none in the south-east.
const double kCellWidth = 0.46875, kCellHeight = 0.3515625;
OverviewCell CellAt(int column, int row, OverviewState state) {
  const double west = 7.5 + column * kCellWidth, north = 47.8125 - row * kCellHeight;
  return {west, north - kCellHeight, west + kCellWidth, north, state};
}

bool Mostly(const Rgb& c, char channel) {
  const int r = c.r, g = c.g, b = c.b;
  if (channel == 'r') return r > g + 60 && r > b + 60;
  if (channel == 'g') return g > r + 40 && g > b + 40;
  return r > b + 60 && g > b + 60;  // 'y': yellow
}

TEST_F(TilesTest, OverviewFillsEachCellByItsState) {
  const std::vector<OverviewCell> cells = {CellAt(0, 0, OverviewState::Done), CellAt(1, 0, OverviewState::Failed),
                                           CellAt(0, 1, OverviewState::NotRun)};
  // Flat ground of 1000 m in N47E007; N47E008 (east of 8 E) is not there.
  fs::create_directory("tiles");
  ASSERT_TRUE(MakeTile("tiles/N47E007B.DEM", {"--base", "1000"}));
  WriteFile("MAP.png", "an older map");
  std::map<bool, std::string> done_of, empty_of;
  for (const bool ground : {false, true}) {
    SCOPED_TRACE(ground ? "over the ground" : "no tiles");
    const OverviewPicture shown =
        WriteBatchOverview("MAP.png", cells, ground ? std::optional<fs::path>("tiles") : std::nullopt);
    EXPECT_EQ(Listing("."), "MAP.png tiles");  // the older map replaced, no temporary left
    const Decoded d = DecodePng(ReadFile("MAP.png"));
    ASSERT_EQ(d.error, "");
    // 0.9375 x 0.703125 degrees at 2400 pixels a degree, two a sample.
    EXPECT_EQ(shown.pixels_per_degree, 2400);
    EXPECT_EQ(shown.tiles, ground ? 1 : 0);
    ASSERT_EQ(d.width, 2250);
    ASSERT_EQ(shown.map_height, 1688);
    ASSERT_EQ(d.height, shown.height);
    ASSERT_GT(d.height, shown.map_height + 3 * 14);
    // Cells are 1125 x 844 pixels; their middles, and the empty south-east.
    const Rgb done = d.At(562, 422), failed = d.At(1687, 422), not_run = d.At(562, 1266), empty = d.At(1687, 1266);
    EXPECT_TRUE(Mostly(done, 'g')) << Describe(done);
    EXPECT_TRUE(Mostly(failed, 'r')) << Describe(failed);
    EXPECT_TRUE(Mostly(not_run, 'y')) << Describe(not_run);
    EXPECT_TRUE(empty.r == empty.g && empty.g == empty.b) << Describe(empty);
    // A cell's edge is its state's colour itself; the cells meet without a gap.
    EXPECT_EQ(Describe(d.At(0, 0)), Describe(StateColour(OverviewState::Done)));
    EXPECT_EQ(Describe(d.At(1124, 422)), Describe(StateColour(OverviewState::Done)));
    EXPECT_EQ(Describe(d.At(1125, 422)), Describe(StateColour(OverviewState::Failed)));
    // The legend: a swatch of each state's colour and words in ink below the map, none in it.
    std::map<std::string, int> strip, map;
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) ++(y < shown.map_height ? map : strip)[Describe(d.At(x, y))];
    }
    for (OverviewState state : {OverviewState::Done, OverviewState::Failed, OverviewState::NotRun}) {
      EXPECT_GE(strip[Describe(StateColour(state))], 14 * 14) << StateWord(state);
    }
    EXPECT_GT(strip[Describe(kLegendInk)], 500);
    EXPECT_EQ(map[Describe(kLegendInk)], 0);
    done_of[ground] = Describe(done);
    empty_of[ground] = Describe(empty);
  }
  // The ground shows through where its tile is (the done cell), not where it is not.
  EXPECT_NE(done_of[true], done_of[false]);
  EXPECT_EQ(empty_of[true], empty_of[false]);
}

TEST_F(TilesTest, OverviewOfAnySizeKeepsWithin4096Pixels) {
  struct Case {
    std::string what;
    std::vector<OverviewCell> cells;
    int width;
    int height;  // of the map
  };
  const Case cases[] = {
      // 80 cells east to west: 37.5 x 0.3515625 degrees at 4096 / 37.5 pixels a degree.
      {"a long row", {CellAt(0, 0, OverviewState::Done), CellAt(79, 0, OverviewState::Failed)}, 4096, 38},
      // 200 cells north to south: 70.3125 degrees; the picture is as wide as its legend.
      {"a tall column", {CellAt(0, 0, OverviewState::Done), CellAt(0, 199, OverviewState::NotRun)}, 0, 4096},
      {"one cell", {CellAt(0, 0, OverviewState::Done)}, 1125, 844},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OverviewPicture shown = WriteBatchOverview("MAP.png", c.cells, std::nullopt);
    const Decoded d = DecodePng(ReadFile("MAP.png"));
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(shown.map_height, c.height);
    if (c.width > 0) {
      EXPECT_EQ(d.width, c.width);
    }
    EXPECT_LE(shown.map_width, 4096);
    EXPECT_GE(d.width, shown.map_width);
    EXPECT_EQ(d.height, shown.height);
  }
}

TEST_F(TilesTest, OverviewRefuses) {
  const auto message = [](const std::vector<OverviewCell>& cells) {
    try {
      WriteBatchOverview("MAP.png", cells, std::nullopt);
    } catch (const ToolError& error) {
      return error.message;
    }
    return std::string("written");
  };
  EXPECT_EQ(message({}), "the overview has no cells to draw");
  EXPECT_EQ(message({{8, 47, 7, 48, OverviewState::Done}}), "a cell of the overview has no area on the globe");
  EXPECT_EQ(message({{7, 47, 8, 47, OverviewState::Done}}), "a cell of the overview has no area on the globe");
  EXPECT_EQ(Listing("."), "");
}

}  // namespace
}  // namespace korvante::tiles
