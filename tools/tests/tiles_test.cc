// Tests of korvante-tiles, run in-process in a scratch directory: exit codes, the exact
// lines on stdout and stderr, the bytes written, and that nothing else is left behind.
#define ZLIB_CONST
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// --- the tool ------------------------------------------------------------------------

TEST(TilesTool, Dispatch) {
  // Wrong command lines expect code 2, a full stderr message and no output. Help and version
  // expect code 0 and a silent stderr. Only the first line of stdout is pinned, so the rest of a
  // help text can change without touching this table.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string first_out_line;
    std::string err;
  };
  // Help wins wherever it stands among a subcommand's arguments: after an operand ("fill-voids A
  // -h") as well as between options and the output name ("synth --base 1 -h OUT"). "--version" is
  // stricter and refuses a further argument.
  const Case cases[] = {
      {{}, 2, "", "korvante-tiles: no subcommand given (see 'korvante-tiles --help')\n"},
      {{"frob"}, 2, "", "korvante-tiles: unknown subcommand 'frob' (see 'korvante-tiles --help')\n"},
      {{"--help"}, 0, "usage: korvante-tiles <subcommand> [options]", ""},
      {{"-h"}, 0, "usage: korvante-tiles <subcommand> [options]", ""},
      // The project's version, the same as korvante's own --version gives.
      {{"--version"}, 0, "korvante-tiles " KORVANTE_VERSION, ""},
      {{"--version", "x"}, 2, "", "korvante-tiles: --version takes nothing more (see 'korvante-tiles --help')\n"},
      {{"convert", "--help"}, 0, "usage: korvante-tiles convert [--force] [-o OUTDIR] INPUT.hgt[.gz]...", ""},
      {{"info", "--help"}, 0, "usage: korvante-tiles info TILE...", ""},
      {{"fill-voids", "A", "-h"}, 0, "usage: korvante-tiles fill-voids [--force] IN.DEM OUT.DEM", ""},
      {{"needs", "--help"}, 0, "usage: korvante-tiles needs SOURCE.ASM [DIR]", ""},
      {{"preview", "--help"}, 0,
       "usage: korvante-tiles preview [--force] -o OUT.png TILE... [--source SOURCE.ASM]", ""},
      {{"georef", "--help"}, 0, "usage: korvante-tiles georef [--force] TILE...", ""},
      {{"export", "-h"}, 0,
       "usage: korvante-tiles export [--force] [--samples [--tiles DIR]] FILE... -o OUT.geojson", ""},
      {{"synth", "--base", "1", "-h", "OUT"}, 0,
       "usage: korvante-tiles synth [--force] [--base A] [--per-row B] [--per-col C]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Result result = RunTool(c.args);
    // The first case has no arguments, so args[0] must not be read for it.
    std::string args = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.code, c.code) << args;
    // When stdout has no newline, find gives npos and substr takes the whole text. Empty output
    // therefore compares equal to the "" of the refused cases.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.first_out_line) << args;
    EXPECT_EQ(result.err, c.err) << args;
  }
}

// --- synth ---------------------------------------------------------------------------

TEST_F(TilesTest, SynthWritesPlaneClampedAndSetSamples) {
  struct Point {
    int row;
    int col;
  };
  // One run of synth with `args`, then the samples at `points`, read back in that order and joined
  // by single spaces into `heights`.
  struct Case {
    std::vector<std::string> args;
    std::vector<Point> points;
    std::string heights;
  };
  // The order is first row, first and last column, then last row, first and last column. With base
  // 100, 2 per row and -1 per column this gives 100, 100-1200=-1100, 100+2400=2500 and
  // 100+2400-1200=1300.
  const std::vector<Point> corners = {{0, 0}, {0, 1200}, {1200, 0}, {1200, 1200}};
  // The clamping cases step over the 16-bit limits one sample at a time: 32000+767 is 32767
  // exactly, and column 768 would be 32768 but stays at 32767. The cases with 32-bit extremes add
  // up to about 5.2e12 at the far corner, so a sum kept in 32 bits would overflow instead of
  // clamping. Where one sample is set twice, the last --set counts: 600,600 ends as 2, while its
  // neighbour 600,601 keeps the plane's 5.
  const Case cases[] = {
      {{}, corners, "0 0 0 0"},
      {{"--base", "100", "--per-row", "2", "--per-col", "-1"}, corners, "100 -1100 2500 1300"},
      {{"--base", "100", "--per-row", "2", "--per-col", "-1"}, {{1, 0}, {0, 1}, {1, 1}}, "102 99 101"},
      {{"--base", "32000", "--per-col", "1"}, {{0, 766}, {0, 767}, {0, 768}, {1200, 1200}},
       "32766 32767 32767 32767"},
      {{"--base", "-32000", "--per-row", "-1"}, {{767, 0}, {768, 0}, {769, 5}, {1200, 1200}},
       "-32767 -32768 -32768 -32768"},
      {{"--base", "2147483647", "--per-row", "2147483647", "--per-col", "2147483647"}, corners,
       "32767 32767 32767 32767"},
      {{"--base", "-2147483648", "--per-row", "-2147483648", "--per-col", "-2147483648"}, corners,
       "-32768 -32768 -32768 -32768"},
      {{"--base", "5", "--set", "0,0=-32768", "--set", "1200,1200=32767", "--set", "600,600=1",
        "--set", "600,600=2", "--set", "0,1200=0"},
       {{0, 0}, {1200, 1200}, {600, 600}, {600, 601}, {0, 1200}, {0, 1199}},
       "-32768 32767 2 5 0 5"},
      // A set is not clamped and the plane does not overwrite it.
      {{"--base", "40000", "--set", "3,4=-7"}, {{3, 3}, {3, 4}}, "32767 -7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    // Each case needs an empty directory, because synth refuses to write over a T.DEM left by the
    // case before.
    Clear();
    // The output first: options may follow it.
    std::vector<std::string> args = {"synth", "T.DEM"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result result = RunTool(args);
    ASSERT_EQ(result.code, 0) << result.err;
    // A successful synth is silent on both streams. Joining them checks both at once.
    EXPECT_EQ(result.out + result.err, "");
    std::string tile = ReadFile("T.DEM");
    EXPECT_EQ(tile.size(), kTileBytes);
    std::string heights;
    for (const Point& p : c.points) {
      if (!heights.empty()) heights += ' ';
      heights += SampleAt(tile, p.row, p.col);
    }
    EXPECT_EQ(heights, c.heights) << args[3];
    // The tile must be the only entry, which also shows that no temporary file stayed behind.
    EXPECT_EQ(Listing("."), "T.DEM");
  }
}

TEST_F(TilesTest, SynthLengthKeepsTheFirstBytes) {
  // Chosen so that the byte order shows. The first samples are 258, 257 and 256, stored low byte
  // first as 02 01, 01 01, 00 01. The last sample is set to -32768, stored as 00 80.
  const std::vector<std::string> plane = {"--base", "258", "--per-row", "3", "--per-col", "-1",
                                          "--set", "1200,1200=-32768"};
  std::vector<std::string> full_args = {"synth", "FULL.DEM"};
  full_args.insert(full_args.end(), plane.begin(), plane.end());
  ASSERT_EQ(RunTool(full_args).code, 0);
  const std::string full = ReadFile("FULL.DEM");
  ASSERT_EQ(full.size(), kTileBytes);
  // The explicit length is needed because the literal holds a zero byte, at which a plain C string
  // would end. Five bytes are two and a half samples.
  EXPECT_EQ(full.substr(0, 5), std::string("\x02\x01\x01\x01\x00", 5));
  EXPECT_EQ(full.substr(kTileBytes - 2), std::string("\x00\x80", 2));

  // Past the tile's length, zero bytes follow the whole tile.
  for (std::size_t length : {0u, 1u, 5u, 2401u, 2402u, 2403u, 2884801u, 2884802u, 2884803u, 2887205u, 5769604u}) {
    // The lengths sit around the edges: 2402 bytes is one row of 1201 samples, 2884802 the whole
    // tile, and 5769604 twice the tile, the largest length synth takes. Odd lengths cut a sample
    // in half. The option stands before the output name here, unlike in the runs above.
    std::vector<std::string> args = {"synth", "--length", std::to_string(length), "CUT.DEM"};
    args.insert(args.end(), plane.begin(), plane.end());
    Result result = RunTool(args);
    ASSERT_EQ(result.code, 0) << result.err;
    // A shorter length must give a plain prefix of the full tile, so cutting may not alter the
    // bytes that are kept. A longer one, such as 2884803, gives the full tile and one zero byte.
    const std::string expected =
        length <= kTileBytes ? full.substr(0, length) : full + std::string(length - kTileBytes, '\0');
    EXPECT_EQ(ReadFile("CUT.DEM"), expected) << length;
    EXPECT_EQ(Listing("."), "CUT.DEM FULL.DEM");
    // The next length writes the same name without --force and would be refused if this file
    // stayed.
    fs::remove("CUT.DEM");
  }
}

TEST_F(TilesTest, SynthRefuses) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Command line mistakes exit with 2 and end in this hint. Failures that come from the file
  // system exit with 1 and leave it out, as the last two cases show.
  const std::string see = " (see 'korvante-tiles synth --help')\n";
  // Numbers are read strictly: a plus sign, trailing letters, an empty value and a leading space
  // are refused, and so is the first value past either limit, such as 2147483648 or 5769605. The
  // message quotes the value as given, which is why an empty one leaves "--base :" and a leading
  // space shows up doubled. The shape of --set is checked as strictly, so "1,2,3=4" and "1=2,3"
  // fail although each part is a number.
  const Case cases[] = {
      {{}, 2, "korvante-tiles synth: no output file given" + see},
      {{""}, 2, "korvante-tiles synth: the output file name is empty" + see},
      {{"A.DEM", "B.DEM"}, 2, "korvante-tiles synth: more than one output file given" + see},
      {{"--bse", "1", "T.DEM"}, 2, "korvante-tiles synth: unknown option --bse" + see},
      {{"T.DEM", "--base"}, 2, "korvante-tiles synth: option --base needs a value" + see},
      {{"--base", "12x", "T.DEM"}, 2,
       "korvante-tiles synth: --base 12x: not a whole number from -2147483648 to 2147483647" + see},
      {{"--per-row", "+5", "T.DEM"}, 2,
       "korvante-tiles synth: --per-row +5: not a whole number from -2147483648 to 2147483647" + see},
      {{"--per-col", "2147483648", "T.DEM"}, 2,
       "korvante-tiles synth: --per-col 2147483648: not a whole number from -2147483648 to 2147483647" + see},
      {{"--base", "", "T.DEM"}, 2,
       "korvante-tiles synth: --base : not a whole number from -2147483648 to 2147483647" + see},
      {{"--base", "1", "--base", "2", "T.DEM"}, 2, "korvante-tiles synth: option --base given twice" + see},
      {{"--length", "5769605", "T.DEM"}, 2,
       "korvante-tiles synth: --length 5769605: not a whole number from 0 to 5769604" + see},
      {{"--length", "-1", "T.DEM"}, 2,
       "korvante-tiles synth: --length -1: not a whole number from 0 to 5769604" + see},
      {{"--set", "1201,0=1", "T.DEM"}, 2,
       "korvante-tiles synth: --set 1201,0=1: expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767" + see},
      {{"--set", "0,0=32768", "T.DEM"}, 2,
       "korvante-tiles synth: --set 0,0=32768: expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767" + see},
      {{"--set", "0,0", "T.DEM"}, 2,
       "korvante-tiles synth: --set 0,0: expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767" + see},
      {{"--set", "1,2,3=4", "T.DEM"}, 2,
       "korvante-tiles synth: --set 1,2,3=4: expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767" + see},
      {{"--set", "1=2,3", "T.DEM"}, 2,
       "korvante-tiles synth: --set 1=2,3: expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767" + see},
      {{"--set", " 1,2=3", "T.DEM"}, 2,
       "korvante-tiles synth: --set  1,2=3: expected ROW,COL=H with ROW and COL 0..1200 and H -32768..32767" + see},
      {{"nodir/T.DEM"}, 1, "korvante-tiles synth: nodir/T.DEM: no such directory nodir\n"},
      {{"--force", "sub"}, 1, "korvante-tiles synth: sub: is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Clear();
    // Needed by the last case: --force replaces a file, but a directory in the target's place is
    // still refused.
    fs::create_directory("sub");
    std::vector<std::string> args = {"synth"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result result = RunTool(args);
    EXPECT_EQ(result.code, c.code) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    // A refused run may not leave even an empty T.DEM, so the folder made above must be the only
    // entry.
    EXPECT_EQ(Listing("."), "sub") << c.err;
  }
}

TEST_F(TilesTest, SynthKeepsAnExistingFileWithoutForce) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
    // Size tells which file is there afterwards: 3 is the untouched "old", 7 the cut tile,
    // kTileBytes a full one. --force works before or after the output name.
    std::size_t size_after;
  };
  const Case cases[] = {
      {{"synth", "T.DEM"}, 1, "korvante-tiles synth: T.DEM: already exists; use --force to replace it\n", 3},
      {{"synth", "--length", "7", "T.DEM"}, 1,
       "korvante-tiles synth: T.DEM: already exists; use --force to replace it\n", 3},
      {{"synth", "--force", "--length", "7", "T.DEM"}, 0, "", 7},
      {{"synth", "T.DEM", "--force"}, 0, "", kTileBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Clear();
    WriteFile("T.DEM", "old");
    Result result = RunTool(c.args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(fs::file_size("T.DEM"), c.size_after);
    EXPECT_EQ(Listing("."), "T.DEM");
  }
}

// --- writing a tile --------------------------------------------------------------------

TEST_F(TilesTest, NewFileAppearsWholeOrNotAtAll) {
  const unsigned char bytes[] = {1, 2, 3};
  {
    // A run that fails half way drops its tile: no target, no temporary file.
    NewFile tile("T.DEM", false);
    // Commit is left out on purpose. The end of the block destroys the object with its bytes
    // written but not committed, and the listing after it shows that they are gone.
    tile.Write(bytes, 3);
  }
  EXPECT_EQ(Listing("."), "");
  {
    // A tile that someone else created meanwhile is kept.
    NewFile tile("T.DEM", false);
    tile.Write(bytes, 3);
    // The file appears after the constructor, whose `false` means not to replace, so a check made
    // only at construction would miss it. Commit itself has to notice the target and leave it
    // alone.
    WriteFile("T.DEM", "theirs");
    try {
      tile.Commit();
      // Reached only when Commit did not throw. Without this line the test would pass silently in
      // that case.
      ADD_FAILURE() << "commit over an existing tile";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.code, 1);
      EXPECT_EQ(error.message, "T.DEM: already exists; use --force to replace it");
    }
  }
  // Checked after the block, when the object is gone: neither Commit nor the destructor may touch
  // the other file, and the temporary file must have been removed by then.
  EXPECT_EQ(ReadFile("T.DEM"), "theirs");
  EXPECT_EQ(Listing("."), "T.DEM");
}

TEST_F(TilesTest, NewFileLeavesNoTemporaryFileWhenTheRenameFails) {
  const unsigned char bytes[] = {1, 2, 3};
  // A file cannot take the place of a folder, so the commit has to fail with and without
  // permission to replace.
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "--force" : "without --force");
    Clear();
    // A folder that took the target's name after the checks: the last step fails.
    NewFile tile(PathOf("T.DEM"), replace);
    tile.Write(bytes, 3);
    // Must come after the constructor. A folder that was there before could be refused at once,
    // and the failure in Commit would not be reached.
    fs::create_directory("T.DEM");
    EXPECT_THROW(tile.Commit(), ToolError);
    // The object is still alive here, so the failing Commit has to remove the temporary file
    // itself and cannot leave that to the destructor.
    EXPECT_EQ(Listing("."), "T.DEM");
    // The folder must stay empty: the written file may not end up inside it.
    EXPECT_EQ(Listing("T.DEM"), "");
  }
}

// --- the batch's file calls -------------------------------------------------------------

// Each call's reason is the system's words, empty when it went through; a failure changes
// nothing on disk.
TEST_F(TilesTest, BatchFileCallsGiveTheSystemsReason) {
  // Copied into a string because later strerror calls may overwrite the text the pointer refers
  // to.
  const std::string no_entry = std::strerror(ENOENT);
  // Starts non-empty so that the failed read below can show that it clears the caller's string.
  // Otherwise old contents could be taken for the file's.
  std::string bytes = "left over";
  EXPECT_EQ(ReadWholeFile("missing", bytes), no_entry);
  EXPECT_EQ(bytes, "");
  const std::string long_list(40000, 'x');  // more than one piece of the reader
  WriteFile("LIST", long_list);
  EXPECT_EQ(ReadWholeFile("LIST", bytes), "");
  EXPECT_EQ(bytes, long_list);
  EXPECT_EQ(ReadWholeFile(".", bytes), std::strerror(EISDIR));

  EXPECT_EQ(MakeFolders(PathOf("a/b/c")), "");
  EXPECT_EQ(MakeFolders(PathOf("a/b/c")), "");  // there already is fine
  // LIST is a plain file, so no folder can be made below it and the system reports that a path
  // component is not a directory.
  EXPECT_EQ(MakeFolders(PathOf("LIST/d")), std::strerror(ENOTDIR));
  EXPECT_EQ(Listing("a/b"), "c");

  std::vector<fs::path> entries;
  EXPECT_EQ(FolderEntries(PathOf("a"), entries), "");
  // Entries come back joined to the folder that was asked for, not as bare names, and only one
  // level deep: "c" inside "b" is not listed.
  EXPECT_EQ(entries, std::vector<fs::path>{PathOf("a") / "b"});
  // Only the presence of a reason is checked, not its wording. The vector still holds the entry
  // from the call before, so the next line shows that a failure empties it.
  EXPECT_NE(FolderEntries(PathOf("missing"), entries), "");
  EXPECT_TRUE(entries.empty());

  WriteFile("OLD", "old");
  // Moving onto an existing file replaces it, and the source name is gone afterwards. That is why
  // the same move fails with "no entry" the second time.
  EXPECT_EQ(MoveEntry(PathOf("LIST"), PathOf("OLD")), "");
  EXPECT_EQ(ReadFile("OLD"), long_list);
  EXPECT_EQ(MoveEntry(PathOf("LIST"), PathOf("OLD")), no_entry);
  // Neither LIST nor a temporary file remains. Upper case sorts before lower case in the listing,
  // so OLD stands before a.
  EXPECT_EQ(Listing("."), "OLD a");
}

// --- convert ---------------------------------------------------------------------------

// 3" input: every sample kept, bytes swapped. Distinct high and low bytes and negative
// values show a wrong byte order or sign; a slope on both axes shows a transposition.
int Hgt3(int row, int col) { return row * 20 - col * 7 - 300; }
// 1" input: rows and columns 0, 3, ..., 3600; an off-by-one pick shows in every sample.
int Hgt1(int row, int col) { return row * 8 + col - 16000; }

// `bytes` as one gzip member, deflated at `level` (0: stored blocks, the bytes as they are).
std::string Gzip(const std::string& bytes, int level = Z_DEFAULT_COMPRESSION) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  // EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is asked for after deflateInit2 because it depends on the stream's settings. A
  // buffer of that size lets a single deflate call with Z_FINISH complete, which is why
  // Z_STREAM_END is expected below.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  // Assigning a pointer to const relies on ZLIB_CONST being defined before zlib.h is included;
  // without it next_in points to non-const bytes and this does not compile.
  stream.next_in = reinterpret_cast<const Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case. Leaving the surplus zeros in place would change the
  // archive's length and upset the tests that count from its end.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST_F(TilesTest, ConvertWritesTheTile) {
  // The second argument selects the byte order: true for the big-endian .hgt input, false for the
  // little-endian DEM output.
  const std::string hgt3 = Samples(1201, true, Hgt3);
  const std::string hgt1 = Samples(3601, true, Hgt1);
  const std::string gz3 = Gzip(hgt3);
  const std::string gz1 = Gzip(hgt1);
  // Two members one after the other and zeros behind them, as gzip allows.
  const std::string gz3_parts = Gzip(hgt3.substr(0, 1000)) + Gzip(hgt3.substr(1000)) + std::string(70000, '\0');
  const std::string dem3 = Samples(1201, false, Hgt3);
  // The expected 1" result is built straight from the formula: output sample (r, c) is input
  // sample (3r, 3c), so 1200 maps to 3600, the last row or column. Sample (1, 1) is input (3, 3):
  // 24 + 3 - 16000 = -15973.
  const std::string dem1 = Samples(1201, false, [](int r, int c) { return Hgt1(3 * r, 3 * c); });
  ASSERT_EQ(hgt1.size(), 25934402u);
  EXPECT_EQ(SampleAt(dem1, 1, 1), "-15973");

  // The tiles are held by pointer because one 1" tile is about 26 MB and several cases share the
  // same data. The strings are locals declared above and outlive the table.
  struct Case {
    std::string input;
    const std::string* hgt;
    std::vector<std::string> options;
    std::string output;
    const std::string* dem;
    std::string out;
  };
  // The output name is the tile name in upper case with "B.DEM" added, whatever the case of the
  // input's name or extension. Without -o it goes to the current directory, and a folder in front
  // of the input's name is not carried over.
  const Case cases[] = {
      {"N47E011.hgt", &hgt3, {}, "N47E011B.DEM", &dem3, "N47E011.hgt -> N47E011B.DEM\n"},
      {"n47e011.HGT", &hgt3, {}, "N47E011B.DEM", &dem3, "n47e011.HGT -> N47E011B.DEM\n"},
      // The output's name is put together from -o: "sub\S01W180B.DEM" on Windows.
      {"s01w180.Hgt", &hgt1, {"-o", "sub"}, "sub/S01W180B.DEM", &dem1,
       "s01w180.Hgt -> " + Native("sub/S01W180B.DEM") + "\n"},
      {"sub/N00E000.hgt", &hgt1, {"-o", "."}, "./N00E000B.DEM", &dem1,
       "sub/N00E000.hgt -> " + Native("./N00E000B.DEM") + "\n"},
      // Gzipped: unpacked on the way, the archive left as it is.
      {"N47E011.hgt.gz", &gz3, {}, "N47E011B.DEM", &dem3, "N47E011.hgt.gz -> N47E011B.DEM\n"},
      {"s01w180.HGT.Gz", &gz1, {"-o", "sub"}, "sub/S01W180B.DEM", &dem1,
       "s01w180.HGT.Gz -> " + Native("sub/S01W180B.DEM") + "\n"},
      {"N00E000.hgt.gz", &gz3_parts, {}, "N00E000B.DEM", &dem3, "N00E000.hgt.gz -> N00E000B.DEM\n"},
      // A missing output folder is made first, and said so.
      {"N47E011.hgt", &hgt3, {"-o", "new"}, "new/N47E011B.DEM", &dem3,
       "new: folder made\nN47E011.hgt -> " + Native("new/N47E011B.DEM") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + ArgsText(c.options));
    Clear();
    // Has to exist before WriteFile, since one case reads its input from this folder and others
    // write into it.
    fs::create_directory("sub");
    WriteFile(c.input, *c.hgt);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.input);
    Result result = RunTool(args);
    EXPECT_EQ(result.code, 0) << c.input;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
    // EXPECT_TRUE over == instead of EXPECT_EQ keeps a mismatch from printing megabytes of binary
    // data.
    EXPECT_TRUE(ReadFile(c.output) == *c.dem) << c.output;
    EXPECT_TRUE(ReadFile(c.input) == *c.hgt) << "input changed: " << c.input;
  }
}

TEST_F(TilesTest, ConvertRefuses) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
    std::string listing;
  };
  const std::string see = " (see 'korvante-tiles convert --help')\n";
  // The directory as set up for each case, in byte order. Each case expects exactly this
  // afterwards, so a refused run may neither add nor remove an entry.
  const std::string all = "N10E010.gz N10E010.hgt N10E010.zip N10E010B.DEM N10E10.hgt "
                          "N1AE010.hgt S10E010.hgt X10E010.hgt long.hgt short.hgt sub";
  // A mistake on the command line stops the run with code 2, while a bad input exits with 1 after
  // the others were looked at too, with one message each in the order given. Of a missing output
  // path only the last folder is made, so "nodir/deeper" fails when "nodir" is absent.
  const Case cases[] = {
      {{}, 2, "", "korvante-tiles convert: no input file given" + see, all},
      {{"-x", "N10E010.hgt"}, 2, "", "korvante-tiles convert: unknown option -x" + see, all},
      {{"N10E010.hgt", "-o"}, 2, "", "korvante-tiles convert: option -o needs a value" + see, all},
      {{"-o", "sub", "-o", "sub", "N10E010.hgt"}, 2, "", "korvante-tiles convert: option -o given twice" + see, all},
      // A missing folder is made, and taken away again when nothing was converted into it.
      {{"-o", "nodir", "N10E010.hgt"}, 1, "nodir: folder made\nnodir: folder taken away again, nothing was converted into it\n",
       "korvante-tiles convert: N10E010.hgt: 2884801 bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")\n", all},
      {{"-o", "nodir/deeper", "N10E010.hgt"}, 1, "",
       "korvante-tiles convert: nodir/deeper: cannot make the folder: No such file or directory\n", all},
      {{"-o", "N10E010.hgt", "S10E010.hgt"}, 1, "", "korvante-tiles convert: N10E010.hgt: not a directory\n", all},
      {{"short.hgt", "long.hgt"}, 1, "",
       "korvante-tiles convert: short.hgt: 'short' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n"
       "korvante-tiles convert: long.hgt: 'long' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n",
       all},
      {{"N10E10.hgt", "N1AE010.hgt", "X10E010.hgt"}, 1, "",
       "korvante-tiles convert: N10E10.hgt: 'N10E10' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n"
       "korvante-tiles convert: N1AE010.hgt: 'N1AE010' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n"
       "korvante-tiles convert: X10E010.hgt: 'X10E010' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n",
       all},
      {{"N10E010.gz", "N10E010.zip", "N10E010B.DEM"}, 1, "",
       "korvante-tiles convert: N10E010.gz: not an .hgt or .hgt.gz file\n"
       "korvante-tiles convert: N10E010.zip: compressed; unpack it first with: unzip N10E010.zip\n"
       "korvante-tiles convert: N10E010B.DEM: not an .hgt or .hgt.gz file\n",
       all},
      {{"S20W020.hgt", "sub/N10E010.hgt"}, 1, "",
       "korvante-tiles convert: S20W020.hgt: cannot open: No such file or directory\n"
       "korvante-tiles convert: sub/N10E010.hgt: is a directory, not a file\n",
       all},
      // The wrong sizes: one short, one long, and an empty file.
      {{"-o", "sub", "N10E010.hgt"}, 1, "",
       "korvante-tiles convert: N10E010.hgt: 2884801 bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")\n",
       all},
      {{"-o", "sub", "S10E010.hgt"}, 1, "",
       "korvante-tiles convert: S10E010.hgt: 25934403 bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")\n",
       all},
      {{"N10E10.hgt", "--force", "N10E010.hgt"}, 1, "",
       "korvante-tiles convert: N10E10.hgt: 'N10E10' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n"
       "korvante-tiles convert: N10E010.hgt: 2884801 bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")\n",
       all},
      // Files named after options reach the tool behind "--".
      {{"--", "-N10E010.hgt"}, 1, "",
       "korvante-tiles convert: -N10E010.hgt: '-N10E010' is not a tile name like N47E011 (N or S, 2 digits, E or W, 3 digits)\n",
       all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Clear();
    // A directory with a valid tile name, used to show that the name alone does not make it an
    // input.
    fs::create_directories("sub/N10E010.hgt");
    WriteFile("N10E010.hgt", std::string(kTileBytes - 1, '\x01'));
    WriteFile("S10E010.hgt", "");
    // Grows the file to one byte more than a 1" tile without writing 26 MB from the test.
    fs::resize_file("S10E010.hgt", 25934403);
    // These files have exactly the size of a 3" tile, so a refusal must come from the name or the
    // extension and not from the size.
    for (const char* name : {"N10E10.hgt", "N1AE010.hgt", "X10E010.hgt", "N10E010.gz",
                             "N10E010.zip", "N10E010B.DEM", "short.hgt", "long.hgt"}) {
      WriteFile(name, std::string(kTileBytes, '\x01'));
    }
    // Emptied again, yet the case above expects a complaint about its name: the name is judged
    // before the size.
    WriteFile("short.hgt", "");
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result result = RunTool(args);
    EXPECT_EQ(result.code, c.code) << c.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(Listing("."), c.listing) << c.err;
    EXPECT_EQ(Listing("sub"), "N10E010.hgt") << c.err;
    // This is the name N10E010.hgt would be converted to. Even the run with --force must leave it
    // alone, because the input's size is refused before the old tile is replaced.
    EXPECT_EQ(ReadFile("N10E010B.DEM"), std::string(kTileBytes, '\x01'));
  }
}

TEST_F(TilesTest, ConvertRefusesABadArchiveAndLeavesNoTile) {
  const std::string hgt = Samples(1201, true, Hgt3);
  // Stored blocks: every byte of the tile stands in the archive, so flipping one is
  // found only by the CRC-32.
  const std::string stored = Gzip(hgt, 0);
  const std::size_t size = stored.size();
  // Flips a single bit of a copy, counted from the start. A gzip archive ends in 8 bytes, the
  // CRC-32 and then the length, 4 bytes each, so size - 6 falls in the CRC and size - 2 in the
  // length. Byte 2 of the header names the compression method.
  auto flipped = [&stored](std::size_t at) {
    std::string bytes = stored;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
  };
  const std::string report = "korvante-tiles convert: N10E010.hgt.gz: ";
  const std::string cut = report + "the archive is cut off before its end; fetch it again\n";
  const std::string sizes = " bytes; an .hgt tile has 2884802 (3\") or 25934402 (1\")\n";
  struct Case {
    std::string what;
    std::string archive;
    std::string err;
  };
  // Not const, because the cut archives are added below. Zeros behind the last member are allowed,
  // so it is the "x" after them that counts as damage. The 30000000 zeros pack small but unpack
  // past the largest tile, and the message then gives only the limit, not a total.
  std::vector<Case> cases = {
      {"a byte of the tile", flipped(size / 2), report + "the archive is damaged (incorrect data check); fetch it again\n"},
      {"the CRC-32", flipped(size - 6), report + "the archive is damaged (incorrect data check); fetch it again\n"},
      {"the length", flipped(size - 2), report + "the archive is damaged (incorrect length check); fetch it again\n"},
      {"the method", flipped(2), report + "the archive is damaged (unknown compression method); fetch it again\n"},
      {"bytes behind it", stored + std::string(5, '\0') + "x",
       report + "the archive is damaged (bytes behind the end of its data); fetch it again\n"},
      {"not gzip", "hello", report + "not a gzip archive\n"},
      {"a plain tile", hgt, report + "not a gzip archive\n"},
      {"one byte short", Gzip(hgt.substr(1)), report + "unpacks to 2884801" + sizes},
      {"too large", Gzip(std::string(30000000, '\0')), report + "unpacks to more than 25934402" + sizes},
  };
  // Cut anywhere, from nothing to the last byte of the trailer: never a tile.
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{9}, std::size_t{10},
                             std::size_t{100}, size / 2, size - 9, size - 8, size - 5, size - 4, size - 1}) {
    // The cuts fall around the format's borders: 9 and 10 are just short of and just at the end of
    // the plain header, size - 8 drops the whole trailer, size - 5 splits the CRC, and size - 4
    // keeps the CRC but loses the length. An empty file and a lone first byte also count as cut
    // off, not as "not a gzip archive".
    cases.push_back({"cut at " + std::to_string(length), stored.substr(0, length), cut});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    WriteFile("N10E010.hgt.gz", c.archive);
    Result result = RunTool({"convert", "N10E010.hgt.gz"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    // Unpacking may have got far before the fault showed, as with a wrong CRC at the very end.
    // Neither N10E010B.DEM nor a temporary file may remain.
    EXPECT_EQ(Listing("."), "N10E010.hgt.gz");
    EXPECT_TRUE(ReadFile("N10E010.hgt.gz") == c.archive);
  }
}

TEST_F(TilesTest, ConvertKeepsAnExistingTileWithoutForce) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
    // Says which contents N10E010B.DEM must have at the end: the converted tile if true, the
    // original "old" if false.
    bool replaced;
    std::string listing;
  };
  const Case cases[] = {
      {{"convert", "N10E010.hgt"}, 1, "",
       "korvante-tiles convert: N10E010B.DEM: already exists; use --force to replace it\n", false,
       "N10E010.hgt N10E010B.DEM S10W010.hgt"},
      {{"convert", "--force", "N10E010.hgt"}, 0, "N10E010.hgt -> N10E010B.DEM\n", "", true,
       "N10E010.hgt N10E010B.DEM S10W010.hgt"},
      // A failed input does not stop the next one.
      {{"convert", "N10E010.hgt", "S10W010.hgt"}, 1, "S10W010.hgt -> S10W010B.DEM\n",
       "korvante-tiles convert: N10E010B.DEM: already exists; use --force to replace it\n", false,
       "N10E010.hgt N10E010B.DEM S10W010.hgt S10W010B.DEM"},
  };
  // Both inputs hold the same data, since only their names and the existing target matter here.
  const std::string hgt = Samples(1201, true, Hgt3);
  const std::string dem = Samples(1201, false, Hgt3);
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Clear();
    WriteFile("N10E010.hgt", hgt);
    WriteFile("S10W010.hgt", hgt);
    WriteFile("N10E010B.DEM", "old");
    Result result = RunTool(c.args);
    // One failed input makes the exit code 1 even though the other was converted and reported on
    // stdout.
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(ReadFile("N10E010B.DEM") == (c.replaced ? dem : "old"));
    EXPECT_EQ(Listing("."), c.listing);
  }
}

}  // namespace
}  // namespace korvante::tiles
