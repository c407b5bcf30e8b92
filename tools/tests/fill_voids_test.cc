// Tests of fill-voids: the heights it gives, what it reports, and what it refuses.
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using namespace testing_support;

// A sample's place in the tile, counted from 0 at the north-west corner. Both numbers run to 1200,
// since a tile is 1201 x 1201 samples of two bytes, 2884802 bytes in all.
struct Point {
  int row;
  int col;
};

// Each case builds a tile with known voids, runs the tool on it and checks four things: the
// heights at chosen samples, the report, that the valid samples are untouched, and that the input
// is unchanged.
TEST_F(TilesTest, FillVoidsTakesTheMeanOfTheSmallestWindow) {
  struct Case {
    std::string what;
    std::vector<std::string> synth;
    std::vector<Point> points;
    // Joined by single spaces in the order of `points`, so the two lists must be kept in step.
    std::string heights;  // of `points` after filling
    std::string out;
  };
  // In the 3 x 3 hole, corner 30,30 has five valid neighbours, one of them 160: 160 / 5 = 32. The
  // centre 31,31 finds none in its 3 x 3 window, so it takes the ring of the 5 x 5 one: 160 / 16 =
  // 10. In the tile with one valid sample, 1201 x 1201 - 1 = 1442400 voids are filled, and corner
  // 0,1200 lies 1200 rows and columns from the sample at 1200,0, so its window must be 2 x 1200 +
  // 1 = 2401 wide.
  const Case cases[] = {
      {"a corner sees only its three neighbours: (100 + 101 + 101) / 3",
       {"--base", "100", "--per-col", "1", "--set", "0,0=-32768"}, {{0, 0}, {0, 1}}, "101 101",
       "IN.DEM -> OUT.DEM: 1 void filled (largest window 3 x 3)\n"},
      {"halves round away from zero: 4 / 8 and -4 / 8",
       {"--set", "10,10=-32768", "--set", "9,9=4", "--set", "20,20=-32768", "--set", "19,19=-4"},
       {{10, 10}, {20, 20}}, "1 -1", "IN.DEM -> OUT.DEM: 2 voids filled (largest window 3 x 3)\n"},
      {"below a half rounds toward zero: 3 / 8 and -3 / 8",
       {"--set", "10,10=-32768", "--set", "9,9=3", "--set", "20,20=-32768", "--set", "19,19=-3"},
       {{10, 10}, {20, 20}}, "0 0", "IN.DEM -> OUT.DEM: 2 voids filled (largest window 3 x 3)\n"},
      // A 3 x 3 hole: the centre needs the 5 x 5 window, whose 16 valid samples are the
      // ring (one of them 160). Filled neighbours never count, whatever the order.
      {"a hole is filled from the valid samples only",
       {"--set", "29,29=160", "--set", "30,30=-32768", "--set", "30,31=-32768", "--set", "30,32=-32768",
        "--set", "31,30=-32768", "--set", "31,31=-32768", "--set", "31,32=-32768", "--set", "32,30=-32768",
        "--set", "32,31=-32768", "--set", "32,32=-32768"},
       {{30, 30}, {30, 31}, {31, 31}, {32, 32}, {29, 29}}, "32 0 10 0 160",
       "IN.DEM -> OUT.DEM: 9 voids filled (largest window 5 x 5)\n"},
      {"one valid sample fills the whole tile",
       {"--base", "-32768", "--set", "1200,0=-7"}, {{0, 0}, {0, 1200}, {600, 600}, {1200, 0}},
       "-7 -7 -7 -7", "IN.DEM -> OUT.DEM: 1442400 voids filled (largest window 2401 x 2401)\n"},
      {"a tile without voids is copied", {"--base", "3", "--per-row", "1"}, {{0, 0}, {1200, 1200}}, "3 1203",
       "IN.DEM -> OUT.DEM: 0 voids filled\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the OUT.DEM of the case before would still be there, and the tool refuses an
    // existing output unless --force is given.
    Clear();
    ASSERT_TRUE(MakeTile("IN.DEM", c.synth));
    // Kept for two uses below: it tells which samples were voids, and it shows that the run left
    // the input alone.
    const std::string in = ReadFile("IN.DEM");
    Result result = RunTool({"fill-voids", "IN.DEM", "OUT.DEM"});
    ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.what;
    const std::string out = ReadFile("OUT.DEM");
    // Must stop the test on failure, because the loop below indexes `out` up to kTileBytes.
    ASSERT_EQ(out.size(), kTileBytes);
    std::string heights;
    for (const Point& p : c.points) {
      if (!heights.empty()) heights += ' ';
      heights += SampleAt(out, p.row, p.col);
    }
    EXPECT_EQ(heights, c.heights) << c.what;
    // Every valid sample is copied as it was.
    std::size_t changed = 0;
    // One sample is two bytes, hence the step of 2.
    for (std::size_t at = 0; at < kTileBytes; at += 2) {
      // The low byte comes first, so the void mark -32768 (hex 8000) is stored as 00 80. Both
      // bytes have to match: a height of 0 is 00 00 and is no void.
      const bool is_void = in[at] == '\0' && in[at + 1] == '\x80';
      // Differences are counted and checked once after the loop, so a broken copy gives one
      // failure instead of up to 1442401.
      if (!is_void && (in[at] != out[at] || in[at + 1] != out[at + 1])) ++changed;
    }
    EXPECT_EQ(changed, 0u) << c.what;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both tiles, millions of bytes, on
    // a mismatch.
    EXPECT_TRUE(ReadFile("IN.DEM") == in) << c.what;
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ(Listing("."), "IN.DEM OUT.DEM") << c.what;
  }
}

TEST_F(TilesTest, FillVoidsRefuses) {
  struct Case {
    std::vector<std::string> args;
    // 2 for a wrong command line, 1 for a file that cannot be used.
    int code;
    std::string err;
  };
  // Ends the messages of the code 2 cases only; the code 1 messages name a file instead.
  const std::string see = " (see 'korvante-tiles fill-voids --help')\n";
  const Case cases[] = {
      {{}, 2, "korvante-tiles fill-voids: give the input tile and the output tile" + see},
      {{"IN.DEM"}, 2, "korvante-tiles fill-voids: give the input tile and the output tile" + see},
      {{"IN.DEM", "A.DEM", "B.DEM"}, 2, "korvante-tiles fill-voids: give the input tile and the output tile" + see},
      {{"-f", "IN.DEM", "NEW.DEM"}, 2, "korvante-tiles fill-voids: unknown option -f" + see},
      {{"IN.DEM", ""}, 2, "korvante-tiles fill-voids: the output file name is empty" + see},
      {{"NONE.DEM", "NEW.DEM"}, 1, "korvante-tiles fill-voids: NONE.DEM: cannot open: No such file or directory\n"},
      {{"SHORT.DEM", "NEW.DEM"}, 1, "korvante-tiles fill-voids: SHORT.DEM: 2402 bytes; a tile has 2884802\n"},
      {{"VOID.DEM", "NEW.DEM"}, 1,
       "korvante-tiles fill-voids: VOID.DEM: every sample is a void; there is nothing to fill from\n"},
      // The input under any name, also with --force.
      {{"--force", "IN.DEM", "IN.DEM"}, 1,
       "korvante-tiles fill-voids: IN.DEM: is the input IN.DEM itself; give another output name\n"},
      {{"--force", "IN.DEM", "./sub/../IN.DEM"}, 1,
       "korvante-tiles fill-voids: ./sub/../IN.DEM: is the input IN.DEM itself; give another output name\n"},
      {{"--force", "IN.DEM", "HARD.DEM"}, 1,
       "korvante-tiles fill-voids: HARD.DEM: is the input IN.DEM itself; give another output name\n"},
      {{"IN.DEM", "OLD.DEM"}, 1, "korvante-tiles fill-voids: OLD.DEM: already exists; use --force to replace it\n"},
      {{"IN.DEM", "sub"}, 1, "korvante-tiles fill-voids: sub: is a directory\n"},
      {{"IN.DEM", "nodir/NEW.DEM"}, 1, "korvante-tiles fill-voids: nodir/NEW.DEM: no such directory nodir\n"},
  };
  // The void at 4,4 matters for the forced run at the end, which has to fill it.
  ASSERT_TRUE(MakeTile("IN.DEM", {"--base", "9", "--set", "4,4=-32768"}));
  ASSERT_TRUE(MakeTile("VOID.DEM", {"--base", "-32768"}));
  // 2402 bytes are a single row of 1201 samples.
  ASSERT_TRUE(MakeTile("SHORT.DEM", {"--length", "2402"}));
  // A second name for the same file: comparing path texts, even resolved ones, would not reveal
  // it.
  fs::create_hard_link("IN.DEM", "HARD.DEM");
  WriteFile("OLD.DEM", "old");
  // Serves twice: as an output that is a directory, and as the step that lets ./sub/../IN.DEM
  // resolve.
  fs::create_directory("sub");
  const std::string in = ReadFile("IN.DEM");
  // Taken after the whole setup, so that any file a refused run leaves, such as NEW.DEM, shows as
  // a difference.
  const std::string listing = Listing(".");
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgsText(c.args));
    Result result = RunSubcommand("fill-voids", c.args);
    EXPECT_EQ(result.code, c.code) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(ReadFile("IN.DEM") == in) << c.err;
    EXPECT_EQ(ReadFile("OLD.DEM"), "old");
    EXPECT_EQ(Listing("."), listing) << c.err;
  }
  // With --force an output that is another file is replaced.
  Result result = RunTool({"fill-voids", "--force", "IN.DEM", "OLD.DEM"});
  EXPECT_EQ(result.code, 0) << result.err;
  // The eight neighbours of 4,4 are all 9, so their mean is 9 as well.
  EXPECT_EQ(SampleAt(ReadFile("OLD.DEM"), 4, 4), "9");
}

// Apart from the table: a symbolic link needs a right that few Windows users have, and
// MinGW's library cannot make one at all.
TEST_F(TilesTest, FillVoidsRefusesASymbolicLinkToTheInput) {
  ASSERT_TRUE(MakeTile("IN.DEM", {"--base", "9", "--set", "4,4=-32768"}));
  // With an error code the call reports failure through it instead of throwing, so the test can be
  // skipped.
  std::error_code error;
  fs::create_symlink("IN.DEM", "LINK.DEM", error);
  if (error) GTEST_SKIP() << "cannot create a symbolic link here: " << error.message();
  const std::string in = ReadFile("IN.DEM");
  // --force rules out the refusal for an existing output, which leaves the identity of the two
  // files as the reason.
  Result result = RunTool({"fill-voids", "--force", "IN.DEM", "LINK.DEM"});
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "korvante-tiles fill-voids: LINK.DEM: is the input IN.DEM itself; give another output name\n");
  EXPECT_TRUE(ReadFile("IN.DEM") == in);
  // The link must still be a link, not replaced by a regular file of that name.
  EXPECT_TRUE(fs::is_symlink("LINK.DEM"));
  EXPECT_EQ(Listing("."), "IN.DEM LINK.DEM");
}

}  // namespace
}  // namespace korvante::tiles
