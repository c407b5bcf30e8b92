// Tests of check: a table of wrong inputs, each with every line check writes and its
// exit code; clean sources; the bad tiles through every command that reads a tile.
#include <cerrno>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "check/check.h"
#include "check/source_bytes.h"
#include "io/io.h"
#include "platform/platform.h"
#include "tile/tile.h"
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

// A small source of cell 231/129 (one tile, N44W072B.DEM): two polygons, five points,
// a comment line, and a comment behind a header.
const std::string kSource =
    "; a source\r\n"                                // 1
    "        LWMFileHeader  513, 1, 0\r\n"          // 2
    "        LWMCellID  LWMCELL0, 231, 129\r\n"     // 3
    "        LWMDataAreaDrawPolygons  0, 0, 1, 4, 6\r\n"  // 4
    "        LWMPoly2Ex  3, 1, 0, 0    ; pond\r\n"  // 5
    "        LWMPoint  10, 20\r\n"                  // 6
    "; inside\r\n"                                  // 7
    "        LWMPoint  30, 40\r\n"                  // 8
    "        LWMPoint  50, 60\r\n"                  // 9
    " \r\n"                                         // 10
    "        LWMPoly2  2, 1, 0, 0\r\n"              // 11
    "        LWMPoint  70, 80\r\n"                  // 12
    "        LWMPoint  90, 100\r\n";                // 13

// Replaces from left to right and goes on behind the text just put in, so a replacement that
// itself contains `from` is not replaced again. `from` must not be empty: an empty string is found
// at each position and the loop would not end.
std::string AllReplaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// `text` (ASCII) as UTF-16, two bytes a character, with a byte order mark where `bom`.
std::string Utf16(const std::string& text, bool big_endian, bool bom) {
  // The mark is U+FEFF in the byte order of the text that follows, so it is FE FF for big-endian
  // and FF FE for little-endian. The tests for text without a mark depend on this string staying
  // empty.
  std::string bytes = bom ? (big_endian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) : std::string();
  // Each pair is built from a braced list of two characters, because a string literal with a NUL
  // in front would end there. 'A' (41 hex) becomes 00 41 in big-endian and 41 00 in little-endian.
  for (const char c : text) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// A tile that rises gently eastward and southward, as terrain does; high byte first
// where `swapped`.
std::string SmoothTile(bool swapped) {
  // Integer division makes the height go up by 1 every second row and every third column, so
  // neighbours differ by at most 1. The corners are 100 (NW), 500 (NE), 700 (SW) and 1100 (SE) at
  // 1201 samples a side. Byte-swapped, the same heights jump by hundreds, and that contrast is
  // what the byte order test needs.
  return Samples(kTileSide, swapped, [](int row, int col) { return 100 + row / 2 + col / 3; });
}

// What a test finds under dem/. None leaves out the folder itself, NoTile makes it and leaves it
// empty, and the other kinds put one file there under the name of the one tile that kSource needs.
// The two are apart because a missing folder and a missing tile have different findings.
enum class TileKind { None, NoTile, Good, Short1000, OneByteShort, OneByteLong, Swapped, Voids };

// Works in the current folder and writes the one fixed tile name, so a test has one kind at a
// time. A test that goes from one kind to the next must clear the folder in between, or the
// earlier tile stays for None and NoTile.
void WriteTile(TileKind kind) {
  if (kind == TileKind::None) return;
  // Made for NoTile as well, so that the check gets as far as looking for the tile in a folder
  // that exists.
  fs::create_directory("dem");
  const std::string name = "dem/N44W072B.DEM";
  // None has already returned. With its label here the switch names every enumerator and needs no
  // default, so a compiler can point out a kind added later and not handled.
  switch (kind) {
    case TileKind::None:
    case TileKind::NoTile:
      return;
    case TileKind::Good:
      WriteFile(name, SmoothTile(false));
      return;
    case TileKind::Short1000:
      WriteFile(name, SmoothTile(false).substr(0, 1000));
      return;
    case TileKind::OneByteShort:
      // One byte less and one byte more than a tile pin the size test to exact equality: 2884801
      // and 2884803 bytes are refused, 2884802 is taken. A test for "at least" or "at most" would
      // let one of them pass.
      WriteFile(name, SmoothTile(false).substr(0, kTileBytes - 1));
      return;
    case TileKind::OneByteLong:
      WriteFile(name, SmoothTile(false) + '\0');
      return;
    case TileKind::Swapped:
      WriteFile(name, SmoothTile(true));
      return;
    case TileKind::Voids:
      // Every sample is a void, so whichever samples the five points of kSource fall on, each
      // point must be reported.
      WriteFile(name, Samples(kTileSide, false, [](int, int) { return kVoid; }));
      return;
  }
}

// The end of check's wrong-size finding. Export words the same refusal in brackets, so its
// expected lines do not use this string.
const std::string kWrongSize = ": korvante refuses it";
// Common to check, needs, export and info, each with its own words in front. A change of this
// wording has to be made for all four commands at once.
const std::string kSwapped =
    "bytes look swapped (high byte first, as in an .hgt file): make the tile with korvante-tiles convert";

// Runs the whole command for each case and compares everything it prints, so a finding too many
// fails as surely as one missing. Standard error must stay empty, since what is wrong with a
// source is reported on standard output, and the source must come out byte for byte as it went in.
TEST_F(TilesTest, CheckTellsWhatGoesWrong) {
  // One source with the tile beside it, the options, and the full output and exit code expected.
  // The code is 0 for a clean source and also for one with warnings alone; one error makes it 1.
  struct Case {
    std::string what;
    // The name is itself under test: without --batch, a name with more than eight characters
    // before the dot, or with no extension, is an error of its own.
    std::string name;    // the source's file name
    std::string bytes;   // the source
    TileKind tile;       // in dem/
    std::vector<std::string> options;
    std::string out;
    int code;
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  // The bytes 0 to 39 over and over contain NUL, LF, CR and Ctrl-Z, each of which can give a
  // finding in a text. The case expects the PNG line alone, so the kind of file has to be settled
  // before the bytes are judged as lines.
  for (int i = 0; i < 600; ++i) png += static_cast<char>(i % 40);
  // kSource as it stands: 3 points in the first polygon and 2 in the second. Cases that change
  // what is read write out their own counts. With the second header's count at 0, one line is
  // still read behind it, which gives 3 + 1 = 4 points; with 1.5, a second point is read because 1
  // is still below 1.5.
  const std::string summary = " (13 lines, 2 polygons, 5 points)";
  // The found tile is named just where the tile could be used. A tile of the wrong size, a swapped
  // one or a missing one ends with the plain summary, while a tile full of voids counts as found,
  // because its size and byte order are right.
  const std::string found = " (13 lines, 2 polygons, 5 points; DEM1 N44W072B.DEM found)";
  const std::vector<std::string> tiles = {"--tiles", "dem"};
  // A file recognised as something other than a source is not parsed at all, so its counts stay 0
  // whatever it contains.
  const std::string nothing_read = ": 1 error, 0 warnings (0 lines, 0 polygons, 0 points)";
  // Starts with the closing bracket because each case opens it with its byte order and whether
  // there is a mark.
  const std::string utf16 = "), two bytes a character where korvante reads one: save it as ANSI text (one byte a character)";
  // The first bytes of a gzip member and of a zip archive's first entry, as gzip and zip write them.
  const std::string gzip = std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "\x8D\x92\xCD" "n\x83" "0\x10";
  // The length 10 is given because the bytes contain NULs, at which a plain literal would end. A
  // complete readable source stands behind them, so the case also shows that the start of the file
  // decides, not the text further on.
  const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "S.ASM" + kSource;
  const Case cases[] = {
      {"clean", "S.ASM", kSource, TileKind::Good, tiles, Lines({"S.ASM: no finding" + found}), 0},
      {"clean without tiles", "S.ASM", kSource, TileKind::None, {}, Lines({"S.ASM: no finding" + summary}), 0},
      // Old Mac line ends: korvante ends a line at a CR alone, so the source reads well.
      {"CR alone throughout", "S.ASM", AllReplaced(kSource, "\r\n", "\r"), TileKind::Good, tiles,
       Lines({"S.ASM: no finding" + found}), 0},
      {"a PNG", "BIGPIC.ASM", png, TileKind::None, {},
       Lines({"BIGPIC.ASM: error: a PNG picture, not an assembler source",
              "BIGPIC.ASM: 1 error, 0 warnings (0 lines, 0 polygons, 0 points)"}), 1},
      {"binary", "B.ASM", std::string(300, '\x01') + kSource, TileKind::None, {},
       Lines({"B.ASM: error: not a text file: 300 of its first 649 bytes are control characters",
              "B.ASM: 1 error, 0 warnings (0 lines, 0 polygons, 0 points)"}), 1},
      {"UTF-16 LE with BOM", "U.ASM", Utf16(kSource, false, true), TileKind::None, {},
       Lines({"U.ASM: error: UTF-16 text (little-endian, with a byte order mark" + utf16, "U.ASM" + nothing_read}), 1},
      {"UTF-16 LE without BOM", "U.ASM", Utf16(kSource, false, false), TileKind::None, {},
       Lines({"U.ASM: error: UTF-16 text (little-endian, without a byte order mark" + utf16, "U.ASM" + nothing_read}),
       1},
      {"UTF-16 BE with BOM", "U.ASM", Utf16(kSource, true, true), TileKind::None, {},
       Lines({"U.ASM: error: UTF-16 text (big-endian, with a byte order mark" + utf16, "U.ASM" + nothing_read}), 1},
      {"UTF-16 BE without BOM", "U.ASM", Utf16(kSource, true, false), TileKind::None, {"--mode", "nodem"},
       Lines({"U.ASM: error: UTF-16 text (big-endian, without a byte order mark" + utf16, "U.ASM" + nothing_read}), 1},
      // A byte order mark alone is two letters of a text of single bytes.
      {"UTF-16's mark before single bytes", "S.ASM", "\xFF\xFE" + kSource, TileKind::None, {},
       Lines({"S.ASM: no finding" + summary}), 0},
      {"gzip", "G.ASM", gzip, TileKind::None, {},
       Lines({"G.ASM: error: a gzip file, not an assembler source: unpack it (gunzip) and check what it holds",
              "G.ASM" + nothing_read}), 1},
      {"zip", "Z.ASM", zip, TileKind::None, {"--mode", "tmp"},
       Lines({"Z.ASM: error: a zip archive, not an assembler source: unpack it and check what it holds",
              "Z.ASM" + nothing_read}), 1},
      {"empty", "E.ASM", "", TileKind::None, {},
       Lines({"E.ASM: error: the file is empty: korvante writes an output without a polygon",
              "E.ASM: 1 error, 0 warnings (0 lines, 0 polygons, 0 points)"}), 1},
      {"LF alone", "S.ASM", AllReplaced(kSource, "\r\n", "\n"), TileKind::Good, tiles,
       Lines({"S.ASM:1: error: the lines end in LF alone, which korvante does not split on: the file has 13 lines, "
              "korvante reads 1",
              "S.ASM: error: no LWM2 polygon (lwmpoly2 or lwmpoly2ex): korvante converts nothing",
              "S.ASM: 2 errors, 0 warnings (1 line, 0 polygons, 0 points; DEM1 N44W072B.DEM found)"}), 1},
      // Two lines of LF alone: korvante reads lines 8 and 9 as one, so the polygon takes
      // the next header's line (dropped) and the points behind it.
      {"LF alone in CR LF text", "S.ASM", Replaced(kSource, "30, 40\r\n", "30, 40\n"), TileKind::None, {},
       Lines({"S.ASM:8: error: 1 line ends in LF alone, which korvante does not split on: the file has 13 lines, "
              "korvante reads 12",
              "S.ASM:5: error: the polygon's points end before its header's count: korvante reads the polygon "
              "header of line 10 as a line inside this polygon and drops it",
              "S.ASM: 2 errors, 0 warnings (12 lines, 1 polygon, 3 points)"}), 1},
      {"CR alone in CR LF text", "S.ASM", Replaced(kSource, "50, 60\r\n", "50,\r 60\r\n"), TileKind::None, {},
       Lines({"S.ASM:9: warning: 1 CR alone in CR LF text, where korvante ends a line too: the file has 13 lines "
              "by CR LF, korvante reads 14",
              "S.ASM: 0 errors, 1 warning (14 lines, 2 polygons, 5 points)"}), 0},
      {"NUL inside", "S.ASM", Replaced(kSource, "30, 40", std::string("30,\0 40", 7)), TileKind::None, {},
       Lines({"S.ASM:8: warning: 1 NUL byte, which korvante drops: it reads the line on without them",
              "S.ASM: 0 errors, 1 warning" + summary}), 0},
      {"Ctrl-Z inside", "S.ASM", Replaced(kSource, " \r\n", "\x1a \r\n"), TileKind::None, {},
       Lines({"S.ASM:10: error: a Ctrl-Z, which ends the file for korvante: the 86 bytes behind it are never read",
              "S.ASM: 1 error, 0 warnings (9 lines, 1 polygon, 3 points)"}), 1},
      // A Ctrl-Z as the last byte, as DOS editors wrote it, ends nothing that counts.
      {"Ctrl-Z at the end", "S.ASM", kSource + "\x1a", TileKind::None, {},
       Lines({"S.ASM: no finding" + summary}), 0},
      {"no cell statement", "S.ASM", Replaced(kSource, "        LWMCellID  LWMCELL0, 231, 129\r\n", ""),
       TileKind::None, {},
       Lines({"S.ASM: error: no usable cell statement (lwmcellid): korvante takes the corner 0, 0 and reads the "
              "tiles of N00E000",
              "S.ASM: 1 error, 0 warnings (12 lines, 2 polygons, 5 points)"}), 1},
      // Without tiles the cell does not matter.
      {"no cell statement, nodem", "S.ASM", Replaced(kSource, "        LWMCellID  LWMCELL0, 231, 129\r\n", ""),
       TileKind::None, {"--mode", "nodem"}, Lines({"S.ASM: no finding (12 lines, 2 polygons, 5 points)"}), 0},
      {"short polygon", "S.ASM", Replaced(kSource, "        LWMPoint  90, 100\r\n", ""), TileKind::None, {},
       Lines({"S.ASM:11: error: the polygon's header announces 2 points, the file ends after 1: korvante's run ends "
              "with \"Eingabe über das Ende der Datei hinaus\"",
              "S.ASM: 1 error, 0 warnings (12 lines, 2 polygons, 4 points)"}), 1},
      {"count not whole", "S.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  1.5,"), TileKind::None, {},
       Lines({"S.ASM:11: warning: the polygon's header announces 1.5 points, not a whole number from 1 up: korvante "
              "reads 2 points",
              "S.ASM: 0 errors, 1 warning" + summary}), 0},
      // korvante's count of the points taken stops growing at 2^53: a count beyond it is never reached.
      {"count beyond any polygon", "S.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  2E+38,"), TileKind::None,
       {},
       Lines({"S.ASM:11: warning: the polygon's header announces 2E+38 points, more than any polygon can hold: "
              "korvante reads every line behind it as its points, to the end of the file",
              "S.ASM:11: error: the polygon's header announces 2E+38 points, the file ends after 2: korvante's run "
              "ends with \"Eingabe über das Ende der Datei hinaus\"",
              "S.ASM: 1 error, 1 warning (13 lines, 2 polygons, 5 points)"}), 1},
      {"count beyond 2^53", "S.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  1E+16,"), TileKind::None,
       {},
       Lines({"S.ASM:11: warning: the polygon's header announces 1E+16 points, more than any polygon can hold: "
              "korvante reads every line behind it as its points, to the end of the file",
              "S.ASM:11: error: the polygon's header announces 1E+16 points, the file ends after 2: korvante's run "
              "ends with \"Eingabe über das Ende der Datei hinaus\"",
              "S.ASM: 1 error, 1 warning (13 lines, 2 polygons, 5 points)"}), 1},
      {"count at 2^53", "S.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  9007199254740992,"), TileKind::None,
       {},
       Lines({"S.ASM:11: error: the polygon's header announces 9.007199E+15 points, the file ends after 2: korvante's run "
              "ends with \"Eingabe über das Ende der Datei hinaus\"",
              "S.ASM: 1 error, 0 warnings (13 lines, 2 polygons, 5 points)"}), 1},
      {"count zero", "S.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  0,"), TileKind::None, {},
       Lines({"S.ASM:11: warning: the polygon's header announces 0 points, not a whole number from 1 up: korvante "
              "reads only the line behind it",
              "S.ASM: 0 errors, 1 warning (13 lines, 2 polygons, 4 points)"}), 0},
      {"LWM3 polygon in an LWM2 source", "S.ASM",
       kSource + "        LWMPoly3  1, 1, 0, 0, 0, 0, 0\r\n        LWMPoint3  5, 5, 7\r\n", TileKind::None, {},
       Lines({"S.ASM:14: warning: 1 LWM3 polygon already in the LWM2 source, line 14: passed through, without "
              "heights from the tiles",
              "S.ASM: 0 errors, 1 warning (15 lines, 2 polygons, 5 points)"}), 0},
      {"points outside the cell", "S.ASM",
       Replaced(Replaced(kSource, "LWMPoint  30, 40", "LWMPoint  30, 9000"), "LWMPoint  90, 100",
                "LWMPoint  -1200, 100"),
       TileKind::Good, tiles,
       Lines({"S.ASM:8: warning: 2 points outside the cell, lines 8, 13: their heights are read beyond the cell, "
              "held to its tiles",
              "S.ASM: 0 errors, 1 warning" + found}), 0},
      {"points on voids", "S.ASM", kSource, TileKind::Voids, tiles,
       Lines({"S.ASM:6: error: 5 points on voids (-32768), lines 6, 8, 9, ...: korvante takes a void as a height "
              "(fill the voids first: korvante-tiles fill-voids)",
              "S.ASM: 1 error, 0 warnings" + found}), 1},
      {"a tile of 1000 bytes", "S.ASM", kSource, TileKind::Short1000, tiles,
       Lines({"S.ASM:3: error: DEM1 N44W072B.DEM in dem is not a tile: 1000 bytes; a tile has 2884802" + kWrongSize,
              "S.ASM: 1 error, 0 warnings" + summary}), 1},
      {"a tile one byte short", "S.ASM", kSource, TileKind::OneByteShort, tiles,
       Lines({"S.ASM:3: error: DEM1 N44W072B.DEM in dem is not a tile: 2884801 bytes; a tile has 2884802" + kWrongSize,
              "S.ASM: 1 error, 0 warnings" + summary}), 1},
      {"a tile one byte long", "S.ASM", kSource, TileKind::OneByteLong, tiles,
       Lines({"S.ASM:3: error: DEM1 N44W072B.DEM in dem is not a tile: 2884803 bytes; a tile has 2884802" + kWrongSize,
              "S.ASM: 1 error, 0 warnings" + summary}), 1},
      {"a byte-swapped tile", "S.ASM", kSource, TileKind::Swapped, tiles,
       Lines({"S.ASM:3: error: DEM1 N44W072B.DEM in dem: its " + kSwapped, "S.ASM: 1 error, 0 warnings" + summary}), 1},
      {"a missing tile", "S.ASM", kSource, TileKind::NoTile, tiles,
       Lines({"S.ASM:3: error: DEM1 N44W072B.DEM is missing in dem: korvante asks for the tile directory",
              "S.ASM: 1 error, 0 warnings" + summary}), 1},
      {"a tile folder that does not exist", "S.ASM", kSource, TileKind::None, {"--tiles", "nodir"},
       Lines({"S.ASM:3: error: the tile folder nodir does not exist: korvante asks for the tile directory",
              "S.ASM: 1 error, 0 warnings" + summary}), 1},
      {"a tile folder that is a file", "S.ASM", kSource, TileKind::None, {"--tiles", "S.ASM"},
       Lines({"S.ASM:3: error: the tile folder S.ASM is a file, not a folder: korvante asks for the tile directory",
              "S.ASM: 1 error, 0 warnings" + summary}), 1},
      // The batch copies the source as SOURCE.ASM into a folder of its own.
      {"a long name for the batch", "LONGNAME_231_129.ASM", kSource, TileKind::Good, {"--batch", "--tiles", "dem"},
       Lines({"LONGNAME_231_129.ASM: no finding" + found}), 0},
      {"no extension for the batch", "SOURCE", AllReplaced(kSource, "\r\n", "\n"), TileKind::None, {"--batch"},
       Lines({"SOURCE:1: error: the lines end in LF alone, which korvante does not split on: the file has 13 lines, "
              "korvante reads 1",
              "SOURCE: error: no LWM2 polygon (lwmpoly2 or lwmpoly2ex): korvante converts nothing",
              "SOURCE: 2 errors, 0 warnings (1 line, 0 polygons, 0 points)"}), 1},
      {"a long name", "LONGNAME9.ASM", kSource, TileKind::None, {},
       Lines({"LONGNAME9.ASM: error: the name LONGNAME9.ASM has 9 characters before the dot: korvante's dialogue "
              "takes at most 8",
              "LONGNAME9.ASM: 1 error, 0 warnings" + summary}), 1},
      {"no extension", "SOURCE", kSource, TileKind::None, {},
       Lines({"SOURCE: error: the name SOURCE has no extension: korvante's dialogue refuses it",
              "SOURCE: 1 error, 0 warnings" + summary}), 1},
      {"an LWM2 source for the t mode", "S.ASM", kSource, TileKind::None, {"--mode", "tmp"},
       Lines({"S.ASM: error: no LWM3 polygon (lwmpoly3): the t mode converts nothing",
              "S.ASM:5: warning: 2 LWM2 polygons in an LWM3 file, lines 5, 11: the t mode passes them through "
              "unconverted",
              "S.ASM: 1 error, 1 warning (13 lines, 0 polygons, 0 points)"}), 1},
      {"an LWM3 file for the t mode", "T.TMP",
       "        LWMCellID  LWMCELL0, 231, 129\r\n        LWMPoly3  2, 1, 0, 0, 3, 0, 9\r\n"
       "        LWMPoint3  1, 2, 3\r\n        LWMPoint3  4, 5, 9\r\n \r\n",
       TileKind::None, {"--mode", "tmp"}, Lines({"T.TMP: no finding (5 lines, 1 polygon, 2 points)"}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder. A dem/ left by the case before would give a tile to a
    // case that expects none, and output or source files left over could add findings.
    Clear();
    WriteFile(c.name, c.bytes);
    WriteTile(c.tile);
    std::vector<std::string> args = {"check", c.name};
    // The options go behind the source's name, so the table also shows that check takes them in
    // that place.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result result = RunTool(args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, c.code);
    // Check must only read. The comparison is by bytes, so even line ends rewritten on the way
    // would show.
    EXPECT_EQ(ReadFile(c.name), c.bytes) << "the source changed";
  }
}

// A UTF-8 character counts once, as the dialogue counts it.
TEST_F(TilesTest, CheckCountsTheCharactersOfAName) {
#if defined(_WIN32)
  // Ends the test on Windows at this point. The code below is still compiled there, so it has to
  // stay valid on both systems.
  GTEST_SKIP() << "the test writes its names through the ANSI code page, the program opens them as they stand";
#endif
  // The names differ but the contents are the same source, so any finding here comes from the
  // name.
  const std::string summary = " (13 lines, 2 polygons, 5 points)";
  struct Case {
    std::string name;
    std::string out;
    int code;
  };
  // The first two names are both 10 bytes long before the dot, yet the first has 8 characters and
  // passes, and the second has 9 and is refused. A count of bytes would refuse both. In the third,
  // the byte C4 is followed by a plain letter and so starts no UTF-8 character; its 8 bytes count
  // as 8.
  const Case cases[] = {
      {"K\xC3\x84SEBR\xC3\x96T.ASM", Lines({"K\xC3\x84SEBR\xC3\x96T.ASM: no finding" + summary}), 0},
      {"K\xC3\x84SEBROTE.ASM",
       Lines({"K\xC3\x84SEBROTE.ASM: error: the name K\xC3\x84SEBROTE.ASM has 9 characters before the dot: "
              "korvante's dialogue takes at most 8",
              "K\xC3\x84SEBROTE.ASM: 1 error, 0 warnings" + summary}), 1},
      // Not UTF-8: each byte counts.
      {"K\xC4SEBROT.ASM", Lines({"K\xC4SEBROT.ASM: no finding" + summary}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    WriteFile(c.name, kSource);
    const Result result = RunTool({"check", c.name});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.code, c.code);
  }
}

// Each finding has its kind, which gives its severity, and a finding where korvante's
// code ends the run keeps the failure it ends with (the batch tells a lack of memory so).
TEST_F(TilesTest, CheckGivesEachFindingItsKind) {
  // Here the findings are compared by kind, line and failure, which the printed lines do not show
  // as such. The wording can change without touching this table.
  struct Case {
    std::string what;
    std::string name;
    std::string bytes;
    CheckMode mode;
    std::string kinds;  // each finding as kind:line, with the failure where there is one
  };
  const Case cases[] = {
      {"long name, LF alone", "LONGNAME9.ASM", AllReplaced(kSource, "\r\n", "\n"), CheckMode::ReadDem,
       "name-too-long:0 lone-lf:1 no-lwm2-polygon:0"},
      {"short polygon", "S.ASM", Replaced(kSource, "        LWMPoint  90, 100\r\n", ""), CheckMode::ReadDem,
       "short-polygon:11 (Eingabe über das Ende der Datei hinaus)"},
      {"count beyond any polygon", "S.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  2E+38,"), CheckMode::NoDem,
       "count-beyond-any-polygon:11 short-polygon:11 (Eingabe über das Ende der Datei hinaus)"},
      {"cell statement too large", "S.ASM", Replaced(kSource, "231, 129", "1E+39, 129"), CheckMode::ReadDem,
       "no-cell-statement:0 cell-statement-ends:3 (Überlauf)"},
      {"height too large", "T.TMP",
       "        LWMPoly3  1, 1, 0, 0, 3, 0, 9\r\n        LWMPoint3  1, 2, 1E+39\r\n", CheckMode::StartFromTmp,
       "run-ends:2 (Überlauf)"},
      {"an LWM2 source for the t mode", "S.ASM", kSource, CheckMode::StartFromTmp,
       "no-lwm3-polygon:0 lwm2-in-lwm3-file:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    WriteFile(c.name, c.bytes);
    CheckOptions options;
    options.mode = c.mode;
    // Called in the test's own process, because the kind and the failure are fields of the result
    // and the command's output does not carry them.
    const CheckResult result = CheckSource(c.name, options);
    std::string kinds;
    for (const Finding& finding : result.findings) {
      if (!kinds.empty()) kinds += " ";
      kinds += std::string(NameOf(finding.kind)) + ":" + std::to_string(finding.line);
      // Failure::None means that korvante's run would go on after this finding; the message is
      // added just for the findings where it would end.
      if (finding.failure != korvante::Failure::None) {
        kinds += " (" + std::string(korvante::FailureMessage(finding.failure)) + ")";
      }
      // The severity is stored in the finding although the kind determines it, so the two must
      // agree for every finding, whatever the case expects.
      EXPECT_EQ(finding.severity, SeverityOf(finding.kind)) << finding.text;
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(TilesTest, CheckFindsEveryOutputNameTaken) {
  WriteFile("S.ASM", kSource);
  // Counter 0 stands for the name without a number, so the loop makes 99 files: OUTPUT.ASM and
  // OUTPUT1.ASM to OUTPUT98.ASM. One file fewer and the finding must not appear.
  for (int counter = 0; counter <= 98; ++counter) {
    WriteFile("OUTPUT" + (counter == 0 ? std::string() : std::to_string(counter)) + ".ASM", "taken");
  }
  // The finding has no line number, since it concerns the working folder and not a place in the
  // source.
  const std::string all = "S.ASM: error: OUTPUT.ASM to OUTPUT98.ASM all exist in the working folder: korvante writes nothing\n";
  const std::string summary = "S.ASM: 1 error, 0 warnings (13 lines, 2 polygons, 5 points)\n";
  Result result = RunTool({"check", "S.ASM"});
  EXPECT_EQ(result.out, all + summary);
  EXPECT_EQ(result.code, 1);
  // One free name is enough.
  fs::remove("OUTPUT57.ASM");
  // The freed name lies in the middle of the range, so a check that looked at the first or the
  // last name alone would still report an error here.
  result = RunTool({"check", "S.ASM"});
  EXPECT_EQ(result.out, "S.ASM: no finding (13 lines, 2 polygons, 5 points)\n");
  EXPECT_EQ(result.code, 0);
  // The batch runs the source in a folder of its own.
  WriteFile("OUTPUT57.ASM", "taken");
  // All 99 names are taken again at this point, so the clean result comes from --batch and not
  // from the name freed above.
  result = RunTool({"check", "--batch", "S.ASM"});
  EXPECT_EQ(result.out, "S.ASM: no finding (13 lines, 2 polygons, 5 points)\n");
  EXPECT_EQ(result.code, 0);
  // In-process, the folder a run would write in is given.
  fs::create_directory("work");
  CheckOptions options;
  // The current folder is still full while "work" is empty. A clean result shows that the names
  // are looked up in the given folder.
  options.work_folder = "work";
  EXPECT_EQ(CheckSource("S.ASM", options).level, CheckLevel::Clean);
}

TEST_F(TilesTest, CheckOfSeveralSourcesAndJson) {
  WriteFile("A.ASM", kSource);
  // The count 1.5 gives a warning and no error, so A, B and C cover the three levels: clean,
  // warnings and errors.
  WriteFile("B.ASM", Replaced(kSource, "LWMPoly2  2,", "LWMPoly2  1.5,"));
  WriteFile("C.ASM", "");
  // Warnings leave the exit code 0, as a compiler's; an error in any source makes it 1.
  Result result = RunTool({"check", "A.ASM", "B.ASM"});
  // B.ASM has a warning, and the code is still 0; adding the empty C.ASM below is what turns it to
  // 1.
  EXPECT_EQ(result.code, 0);
  result = RunTool({"check", "A.ASM", "B.ASM", "C.ASM", "--json"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err, "");
  // The sources stand in the order of the command line, and a source without findings keeps an
  // empty list instead of leaving the field out, so a reader of the JSON can count on the same
  // fields for each source.
  EXPECT_EQ(result.out,
            Lines({"{\"exit_code\": 1, \"sources\": [",
                   "  {\"source\": \"A.ASM\", \"level\": \"clean\", \"lines\": 13, \"polygons\": 2, \"points\": 5, "
                   "\"tiles_found\": [], \"findings\": []},",
                   "  {\"source\": \"B.ASM\", \"level\": \"warnings\", \"lines\": 13, \"polygons\": 2, \"points\": 5, "
                   "\"tiles_found\": [], \"findings\": [",
                   "    {\"line\": 11, \"severity\": \"warning\", \"text\": \"the polygon's header announces 1.5 "
                   "points, not a whole number from 1 up: korvante reads 2 points\"}",
                   "  ]},",
                   "  {\"source\": \"C.ASM\", \"level\": \"errors\", \"lines\": 0, \"polygons\": 0, \"points\": 0, "
                   "\"tiles_found\": [], \"findings\": [",
                   "    {\"line\": 0, \"severity\": \"error\", \"text\": \"the file is empty: korvante writes an "
                   "output without a polygon\"}",
                   "  ]}",
                   "]}"}));
  // A name with a quote and a control character stays one JSON string.
  const std::vector<CheckResult> odd = {CheckResult{"a\"b\x01.ASM", {}, CheckLevel::Clean, 0, 0, 0, {}}};
  // ResultsJson works out the exit code from the levels it is given, 0 for this clean result, and
  // returns no line break at the end.
  EXPECT_EQ(ResultsJson(odd),
            "{\"exit_code\": 0, \"sources\": [\n  {\"source\": \"a\\\"b\\u0001.ASM\", \"level\": \"clean\", "
            "\"lines\": 0, \"polygons\": 0, \"points\": 0, \"tiles_found\": [], \"findings\": []}\n]}");
  // A name that is not UTF-8 (code page 850's a-umlaut) and a DEL stay valid JSON.
  const std::vector<CheckResult> cp850 = {CheckResult{"\x84\x7f.ASM", {}, CheckLevel::Clean, 0, 0, 0, {}}};
  EXPECT_EQ(ResultsJson(cp850),
            "{\"exit_code\": 0, \"sources\": [\n  {\"source\": \"\\u00e4\\u007f.ASM\", \"level\": \"clean\", "
            "\"lines\": 0, \"polygons\": 0, \"points\": 0, \"tiles_found\": [], \"findings\": []}\n]}");
}

// The batch checks its cells on several threads at once, each on channels of its own:
// every check then finds what it finds alone. The large source takes the read lanes
// (more than two blocks); the tiles take the sampling and the byte order's reading.
TEST_F(TilesTest, ChecksOnSeveralThreadsAtOnceFindWhatEachFindsAlone) {
  // The second polygon of kSource already has two points, so the 59998 appended below bring it to
  // exactly the 60000 announced here. The two numbers must be changed together, or L.ASM is no
  // longer the clean source expected further down.
  std::string large = Replaced(kSource, "LWMPoly2  2, 1, 0, 0", "LWMPoly2  60000, 1, 0, 0");
  for (int i = 0; i < 59998; ++i) large += "        LWMPoint  " + std::to_string(i % 256) + ", 7\r\n";
  WriteFile("L.ASM", large);
  WriteFile("S.ASM", kSource);
  WriteFile("LF.ASM", AllReplaced(kSource, "\r\n", "\n"));
  // The same points under a header that announces one more. The shortage shows at the very end of
  // the file, so the whole large source has to be read before the finding can be made.
  WriteFile("SHORT.ASM", Replaced(large, "60000,", "60001,"));
  WriteTile(TileKind::Good);
  fs::create_directory("swapped");
  // The same tile name in a second folder with the bytes the other way round. If threads mixed up
  // their folders or tiles, the results of two jobs would visibly differ from those found alone.
  WriteFile("swapped/N44W072B.DEM", SmoothTile(true));
  struct Job {
    std::string source;
    CheckOptions options;
  };
  // Four sources times three tile settings make 12 jobs, with the tiles changing fastest. Job 0 is
  // L.ASM without tiles and job 11 is SHORT.ASM with the swapped tile; the two spot checks below
  // depend on that order.
  std::vector<Job> jobs;
  for (const std::string source : {"L.ASM", "S.ASM", "LF.ASM", "SHORT.ASM"}) {
    for (const std::string tiles : {"", "dem", "swapped"}) {
      CheckOptions options;
      // An empty folder name stands for the run without tiles, which has to ask for nodem mode.
      options.mode = tiles.empty() ? CheckMode::NoDem : CheckMode::ReadDem;
      options.tiles = tiles;
      jobs.push_back({source, options});
    }
  }
  // Turns a result into one text with its summary and every finding, so that a single comparison
  // covers counts, order, lines and wording.
  const auto told = [](const CheckResult& result) {
    std::string text = SummaryLine(result) + "\n";
    for (const Finding& finding : result.findings) text += FindingLine(result.source, finding) + "\n";
    return text;
  };
  std::vector<std::string> alone;
  // Run one after another before any thread starts, so these texts are the measure for everything
  // below.
  for (const Job& job : jobs) alone.push_back(told(CheckSource(job.source, job.options)));
  // Makes sure the measure itself is right. If every check failed in the same way, alone and in
  // threads, the comparison at the end would still pass.
  EXPECT_NE(alone[0].find("no finding"), std::string::npos) << alone[0];
  EXPECT_NE(alone[11].find("error"), std::string::npos) << alone[11];

  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kRounds = 3;
  // Has its full size before the first thread starts. Each thread appends to its own element, so
  // no lock is needed and the outer vector is not moved while threads write.
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the thread runs. The
    // rest is captured by reference and outlives the threads, which are joined within this
    // function.
    threads.emplace_back([&, t] {
      for (std::size_t n = 0; n < kRounds * jobs.size(); ++n) {
        // Each thread starts one job further on, thread 0 at job 0 and thread 7 at job 7, so that
        // different checks overlap. With 3 rounds of 12 jobs, a thread makes 36 checks and meets
        // each job three times.
        const Job& job = jobs[(n + t) % jobs.size()];
        // Has to be a named object: it then lives to the end of this pass, across the check below.
        // An unnamed temporary would be gone before the check begins.
        const korvante::ThreadChannels own;
        got[t].push_back(told(CheckSource(job.source, job.options)));
      }
    });
  }
  // Every thread must be joined before `got` is read, and a std::thread destroyed while still
  // joinable ends the program.
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), kRounds * jobs.size());
    // The index repeats the formula of the thread's loop, so the n-th text of thread t is held
    // against the same job. A change to one must be made in the other.
    for (std::size_t n = 0; n < got[t].size(); ++n) EXPECT_EQ(got[t][n], alone[(n + t) % jobs.size()]) << t << " " << n;
  }
}

TEST_F(TilesTest, CheckRefuses) {
  // The hint at the end of each refusal. These are errors of the command line with exit code 2, so
  // a script can tell them from findings in a source, which give 1.
  const std::string see = " (see 'korvante-tiles check --help')\n";
  ExpectRefusals("check", {
                              {{}, 2, "korvante-tiles check: no source file given" + see},
                              {{"A.ASM", "--mode", "fast"}, 2,
                               "korvante-tiles check: --mode takes readdem, nodem or tmp, not 'fast'" + see},
                              {{"A.ASM", "--tiles"}, 2, "korvante-tiles check: option --tiles needs a value" + see},
                              {{"A.ASM", "-x"}, 2, "korvante-tiles check: unknown option -x" + see},
                          });
  // A source that is not there is a finding, and the others are still checked.
  WriteFile("A.ASM", kSource);
  const Result result = RunTool({"check", "NONE.ASM", "A.ASM"});
  // The missing source comes first on purpose, so the second one is reached just if check goes on.
  // The reason is taken from the platform layer, since the system's words for an error differ
  // between hosts.
  EXPECT_EQ(result.out, Lines({"NONE.ASM: error: cannot be opened for reading: " +
                                   korvante::platform::HostErrorWords(ENOENT),
                               "NONE.ASM: 1 error, 0 warnings (0 lines, 0 polygons, 0 points)",
                               "A.ASM: no finding (13 lines, 2 polygons, 5 points)"}));
  EXPECT_EQ(result.code, 1);
}

// A source that does not open: the system's words tell a missing file, a folder and a
// file without read permission apart.
TEST_F(TilesTest, CheckTellsWhyASourceDoesNotOpen) {
  // The folder has a name that passes as a source's name, so opening it is the one thing that can
  // go wrong.
  fs::create_directory("DIR.ASM");
  const struct {
    std::string name;
    int error;
  } cases[] = {{"NONE.ASM", ENOENT}, {"DIR.ASM", EISDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With --batch, findings about the name or about output names in the working folder cannot mix
    // in with the one expected.
    const Result result = RunTool({"check", "--batch", c.name});
    EXPECT_EQ(result.out, Lines({c.name + ": error: cannot be opened for reading: " +
                                     korvante::platform::HostErrorWords(c.error),
                                 c.name + ": 1 error, 0 warnings (0 lines, 0 polygons, 0 points)"}));
    EXPECT_EQ(result.code, 1);
  }
#if defined(_WIN32)
  GTEST_SKIP() << "a file without read permission is made by a POSIX mode here";
#else
  // Checked as a user other than root, who may read anything: the finding comes back
  // through a pipe.
  WriteFile("NOPERM.ASM", kSource);
  // Mode 0 takes away the read permission of the owner as well, so the test also works when it is
  // not run as root.
  ASSERT_EQ(::chmod("NOPERM.ASM", 0), 0);
  // The other user must be able to enter the working folder. Without this, a private folder would
  // itself give EACCES, and the test would pass without the file's own mode being tried.
  ASSERT_EQ(::chmod(".", 0755), 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // The change of user happens in a child process, because it cannot be undone and would spoil the
  // tests that follow in this one.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group is changed first: once the user is no longer root, setgid would be refused. A test
    // that is not run as root stays the user it is. Exit code 77 tells the parent that the change
    // failed, which is a reason to skip and not a failure. The child leaves by _exit, so the exit
    // handlers and buffered output it inherited do not run twice.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    const CheckResult result = CheckSource("NOPERM.ASM", CheckOptions{});
    // Something is sent even without a finding, so the comparison in the parent then shows "no
    // finding" and not an empty text.
    const std::string told = result.findings.empty() ? "no finding" : FindingLine("NOPERM.ASM", result.findings.front());
    const bool written = ::write(pipe_ends[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe_ends[1]);
  std::string told;
  char piece[256];
  // Reads until the pipe is at its end, which comes when no write end is open any more. That is
  // why the parent closes its own write end first; otherwise this loop would wait forever.
  for (ssize_t got = 0; (got = ::read(pipe_ends[0], piece, sizeof piece)) > 0;) told.append(piece, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Looked at before the exit code is required to be 0, so that a system which refuses the change
  // of user skips the test.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no other user to be (setuid to 65534 refused)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(told, "NOPERM.ASM: error: cannot be opened for reading: " + korvante::platform::HostErrorWords(EACCES));
#endif
}

// The same bad tile told alike by every command that reads one.
TEST_F(TilesTest, EveryCommandTellsABadTile) {
  // The expected words of three commands for one bad tile. Needs and export fail for each kind;
  // info fails on a wrong size but describes a swapped tile, whose size is right, and so has
  // either info_err or info_out filled.
  struct Case {
    TileKind tile;
    std::string needs;   // needs' tile line
    std::string export_err;
    std::string info_err;
    std::string info_out;
  };
  const std::string dem1 = "korvante-tiles export: DEM1 N44W072B.DEM in dem";
  // The swapped numbers follow from SmoothTile. The NW height 100 is 0064 hex and reads as 6400
  // hex, 25600; NE 500 is 01F4 and reads as F401, -3071. The height 128 is 0080 and reads as 8000,
  // the void value. It occurs where row / 2 + col / 3 is 28: 29 pairs of quotients with 2 rows by
  // 3 columns each, 174 samples.
  const Case cases[] = {
      {TileKind::Short1000, "not a tile: 1000 bytes; a tile has 2884802",
       dem1 + " is not a tile: 1000 bytes; a tile has 2884802 (korvante refuses it)\n",
       "korvante-tiles info: dem/N44W072B.DEM: 1000 bytes; a tile has 2884802\n", ""},
      {TileKind::OneByteShort, "not a tile: 2884801 bytes; a tile has 2884802",
       dem1 + " is not a tile: 2884801 bytes; a tile has 2884802 (korvante refuses it)\n",
       "korvante-tiles info: dem/N44W072B.DEM: 2884801 bytes; a tile has 2884802\n", ""},
      {TileKind::OneByteLong, "not a tile: 2884803 bytes; a tile has 2884802",
       dem1 + " is not a tile: 2884803 bytes; a tile has 2884802 (korvante refuses it)\n",
       "korvante-tiles info: dem/N44W072B.DEM: 2884803 bytes; a tile has 2884802\n", ""},
      // Read low byte first, the swapped tile has voids where it has the height 128:
      // info points to convert, not to fill-voids.
      {TileKind::Swapped, "found, but its " + kSwapped, dem1 + ": its " + kSwapped + "\n", "",
       Lines({"dem/N44W072B.DEM: 2884802 bytes, covers 44..45 N, 72..71 W",
              "  heights -32767 .. 32515 (voids left out)", "  voids 174",
              "  corners NW 25600, NE -3071, SW -17406, SE 19460", "  " + kSwapped})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needs);
    Clear();
    WriteFile("S.ASM", kSource);
    WriteTile(c.tile);
    Result result = RunTool({"needs", "S.ASM", "dem"});
    EXPECT_EQ(result.code, 1);
    // Compares from the DEM1 line to the end, so what needs prints above it does not matter here,
    // but anything behind it does.
    EXPECT_EQ(result.out.substr(result.out.find("\nDEM1") + 1), "DEM1    N44W072B.DEM  " + c.needs + "\n");
    EXPECT_EQ(result.err, "korvante-tiles needs: 1 of 1 tile not usable in dem\n");
    result = RunTool({"export", "--samples", "--tiles", "dem", "S.ASM", "-o", "S.geojson"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, c.export_err);
    result = RunTool({"info", "dem/N44W072B.DEM"});
    // A case without an error text for info is one where info succeeds, so the exit code is taken
    // from that field and needs no column of its own.
    EXPECT_EQ(result.code, c.info_err.empty() ? 0 : 1);
    EXPECT_EQ(result.err, c.info_err);
    EXPECT_EQ(result.out, c.info_out);
    // Export was told to write S.geojson and failed. The listing shows that neither that file nor
    // a scratch file is left in the working folder.
    EXPECT_EQ(Listing("."), "S.ASM dem") << "a command left a file behind";
  }
}

// The byte scan splits lines as korvante's line input does: over every short string of
// the bytes that count, its count is the number of lines the reader hands out.
TEST_F(TilesTest, ByteScanCountsLinesAsKorvanteReads) {
  const char alphabet[] = {'a', '\r', '\n', '\0', '\x1a'};
  // The fixed seed gives the same strings in every run, so a failure can be repeated. The
  // remainders below are used directly because the standard fixes the generator's numbers but not
  // those of its distributions.
  std::mt19937 random(22);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 12);
    // The first 1000 rounds use the letter, CR and LF alone and so concentrate on line ends; the
    // later ones add NUL and Ctrl-Z. Lengths run from 0 to 11, so empty files occur as well.
    for (int i = 0; i < length; ++i) bytes += alphabet[random() % (round < 1000 ? 3 : 5)];
    // Plain blocks of 64 and more take the fast way: CR LF text around the odd bytes.
    if (round % 3 == 0) bytes = std::string(70, 'x') + "\r\n" + bytes + std::string(130, 'y') + "\r\n";
    WriteFile("in.txt", bytes);
    korvante::StartRun();
    korvante::OpenForInput(korvante::kChannelRead, "in.txt", korvante::Place{0x7F00, 0x0001});
    std::uint64_t lf_in_lines = 0;
    while (!korvante::AtEndOfFile(korvante::kChannelRead, korvante::Place{0x7F00, 0x0002})) {
      const std::string line(korvante::ReadTextLineView(korvante::kChannelRead, korvante::Place{0x7F00, 0x0003}));
      // An LF that belongs to a line end is not part of the line handed out, so each LF still
      // inside a line is one that korvante did not split on. Their sum is what the scan must give
      // as lone_lf.
      lf_in_lines += static_cast<std::uint64_t>(std::count(line.begin(), line.end(), '\n'));
    }
    // The next round opens the same channel and writes the same file again, so the channel has to
    // be closed by then. The number of lines read is still asked for after this.
    korvante::CloseAllChannelsQuietly();
    const SourceBytes scanned = ScanSourceBytes("in.txt");
    SCOPED_TRACE(::testing::PrintToString(bytes));
    // Assertions that stop the test are used here, because after one mismatch the remaining rounds
    // would mostly repeat it.
    ASSERT_EQ(scanned.program_lines, korvante::LinesRead(korvante::kChannelRead));
    ASSERT_EQ(scanned.lone_lf, lf_in_lines);
  }
}

TEST(ByteOrder, SmoothReadingWins) {
  // A row as it comes out of a tile read low byte first, and whether the other byte order would
  // suit it better.
  struct Case {
    std::string what;
    std::vector<int> row;  // read low byte first
    bool swapped;
  };
  // The swapped row is the gentle one with its bytes exchanged: -3071 is F401 hex and turns into
  // 01F4, 500. Its steps of 256, 512, 256 and 768 become 1, 2, 1 and 3. The flat row is equally
  // smooth both ways, and such a tie must count as not swapped. The rough row has steps of up to
  // 3200 but would have far larger ones the other way round, so roughness alone must not count as
  // swapped.
  const Case cases[] = {
      {"flat", {500, 500, 500, 500}, false},
      {"gentle", {500, 501, 503, 502, 505}, false},
      // 500, 501, 503 written high byte first.
      {"swapped", {-3071, -2815, -2303, -2559, -1791}, true},
      // Voids are left out of both readings.
      {"voids", {kVoid, kVoid, 100, 101}, false},
      {"rough", {0, 3000, -200, 2500, 40}, false},
  };
  for (const Case& c : cases) {
    // A new object for each case, so that no row can weigh on the verdict of the next one.
    ByteOrderTest test;
    test.AddRow(c.row.data(), static_cast<int>(c.row.size()));
    EXPECT_EQ(test.LooksSwapped(), c.swapped) << c.what;
  }
}

}  // namespace
}  // namespace korvante::tiles
