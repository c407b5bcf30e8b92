// Tests of batch's parts that need no program run: the cells' folders, the shards, and
// the record's lines written and read back (a line cut off by a crash is no line).
#include <gtest/gtest.h>

#include "batch/batch.h"

namespace korvante::tiles {
namespace {

TEST(BatchPlan, EverySourceOnceInByteOrderWithAFolderOfItsOwn) {
  struct Case {
    std::vector<std::string> sources;
    std::vector<std::pair<std::string, std::string>> cells;  // source, folder
  };
  const Case cases[] = {
      {{"b/ALPS.ASM", "a/ALPS.ASM", "WHITEMTN.ASM", "a/ALPS.ASM"},
       {{"WHITEMTN.ASM", "WHITEMTN"}, {"a/ALPS.ASM", "ALPS"}, {"b/ALPS.ASM", "ALPS-2"}}},
      // Letter case aside, two names are one folder on many file systems.
      {{"x/alps.asm", "y/ALPS.ASM"}, {{"x/alps.asm", "alps"}, {"y/ALPS.ASM", "ALPS-2"}}},
      // A numbered folder already taken by a source of that name is passed over.
      {{"a/ALPS-2.ASM", "a/ALPS.ASM", "b/ALPS.ASM"},
       {{"a/ALPS-2.ASM", "ALPS-2"}, {"a/ALPS.ASM", "ALPS"}, {"b/ALPS.ASM", "ALPS-3"}}},
      // No folder takes the name of a record; a name of an extension alone is kept.
      {{"batch-record.jsonl.ASM", ".ASM", "Grün Tal.asm"},
       {{".ASM", ".ASM"}, {"Grün Tal.asm", "Grün Tal"}, {"batch-record.jsonl.ASM", "batch-record.jsonl-2"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const Cell& cell : PlanCells(c.sources)) got.emplace_back(cell.source, cell.folder);
    EXPECT_EQ(got, c.cells);
  }
  const std::vector<Cell> cells = PlanCells({"a/X.ASM", "b/X.ASM", "Y.ASM"});
  EXPECT_EQ(cells[0].namesakes, std::vector<std::string>{});
  EXPECT_EQ(cells[1].namesakes, std::vector<std::string>{"b/X.ASM"});
  EXPECT_EQ(cells[2].namesakes, std::vector<std::string>{"a/X.ASM"});
  // A name given again is the same cell, counted; another spelling is another source.
  std::vector<std::pair<std::string, unsigned>> given;
  for (const Cell& cell : PlanCells({"b.ASM", "a.ASM", "b.ASM", "b.ASM", "./a.ASM", "a.ASM"})) {
    given.emplace_back(cell.source, cell.given);
  }
  EXPECT_EQ(given, (std::vector<std::pair<std::string, unsigned>>{{"./a.ASM", 1}, {"a.ASM", 2}, {"b.ASM", 3}}));
}

TEST(BatchPlan, ShardsTakeEveryNthCellAndTogetherAllOnce) {
  std::vector<std::string> sources;
  for (int n = 0; n < 7; ++n) sources.push_back("C" + std::to_string(n) + ".ASM");
  const std::vector<Cell> cells = PlanCells(sources);
  struct Case {
    unsigned shard, shards;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {1, 3, {"C0", "C3", "C6"}}, {2, 3, {"C1", "C4"}}, {3, 3, {"C2", "C5"}},
      {1, 1, {"C0", "C1", "C2", "C3", "C4", "C5", "C6"}}, {8, 8, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const Cell& cell : ShardCells(cells, c.shard, c.shards)) got.push_back(cell.folder);
    EXPECT_EQ(got, c.folders) << c.shard << "/" << c.shards;
  }
}

TEST(BatchRecord, LinesReadBackAsWrittenAndACutLineIsNone) {
  CellRecord done;
  done.source = "Zell \"Ä\"\\Höhe\t.ASM";
  done.size = 4056789;
  done.crc32 = "0a1b2c3d";
  done.folder = "Höhe";
  done.state = CellState::Done;
  done.exit_code = 0;
  done.output = "OUTPUT.ASM";
  done.output_size = 5000000;
  done.output_crc32 = "ffffffff";
  done.seconds = 0.1234;
  done.polygons = 12;
  done.points = 3456;
  done.min_height = -12.5;
  done.max_height = 8012;
  done.voids = 0;
  done.start = "2027-01-05T03:36:10Z";
  const std::string line = RecordLine(done);
  EXPECT_EQ(line,
            "{\"source\": \"Zell \\\"Ä\\\"\\\\Höhe\\u0009.ASM\", \"size\": 4056789, \"crc32\": \"0a1b2c3d\", "
            "\"folder\": \"Höhe\", \"state\": \"done\", \"exit\": 0, \"reason\": \"\", \"output\": \"OUTPUT.ASM\", "
            "\"output_size\": 5000000, \"output_crc32\": \"ffffffff\", \"polygons\": 12, \"points\": 3456, "
            "\"min_height\": -12.5, \"max_height\": 8012, \"voids\": 0, \"start\": \"2027-01-05T03:36:10Z\", "
            "\"seconds\": 0.123}");
  CellRecord read;
  ASSERT_TRUE(ReadRecordLine(line, read));
  EXPECT_EQ(RecordLine(read), line);

  // A line of an earlier form, without counts, heights or start, is still done; its
  // fields read as none, written as null.
  const std::string earlier =
      "{\"source\": \"A.ASM\", \"size\": 1, \"crc32\": \"00000001\", \"folder\": \"A\", \"state\": \"done\", "
      "\"exit\": 0, \"reason\": \"\", \"output\": \"OUTPUT.ASM\", \"output_size\": 2, \"output_crc32\": "
      "\"00000002\", \"seconds\": 1.000}";
  ASSERT_TRUE(ReadRecordLine(earlier, read));
  EXPECT_EQ(read.state, CellState::Done);
  EXPECT_FALSE(read.polygons || read.points || read.min_height || read.max_height || read.voids);
  EXPECT_EQ(read.start, "");

  CellRecord failed;
  failed.source = "A.ASM";
  failed.folder = "A";
  failed.reason = "the tile N47E007B.DEM was not found in /tiles";
  ASSERT_TRUE(ReadRecordLine(RecordLine(failed), read));
  EXPECT_FALSE(read.exit_code.has_value());
  EXPECT_EQ(read.state, CellState::Failed);
  EXPECT_EQ(read.reason, failed.reason);

  for (std::size_t cut = 0; cut < line.size(); ++cut) {
    EXPECT_FALSE(ReadRecordLine(line.substr(0, cut), read)) << cut;
  }
  EXPECT_FALSE(ReadRecordLine(line + "x", read));
}

// A name in code page 850 (not UTF-8) is written as JSON escapes and read back to its
// bytes; a line of an older batch that holds the raw bytes reads as it did.
TEST(BatchRecord, ANameThatIsNotUtf8ReadsBackToItsBytes) {
  CellRecord cell;
  cell.source = "H\x94he\x7f/Gr\x81n.ASM";
  cell.folder = "Gr\x81n";
  cell.state = CellState::Done;
  const std::string line = RecordLine(cell);
  EXPECT_TRUE(line.starts_with("{\"source\": \"H\\u00f6he\\u007f/Gr\\u00fcn.ASM\", ")) << line;
  CellRecord read;
  ASSERT_TRUE(ReadRecordLine(line, read)) << line;
  EXPECT_EQ(read.source, cell.source);
  EXPECT_EQ(read.folder, cell.folder);
  EXPECT_EQ(RecordLine(read), line);

  std::string older = line;
  const std::string escaped = "H\\u00f6he\\u007f";
  older.replace(older.find(escaped), escaped.size(), "H\x94he\x7f");
  ASSERT_TRUE(ReadRecordLine(older, read)) << older;
  EXPECT_EQ(read.source, cell.source);
  // An escape of a character that no byte stands for is no line the batch wrote.
  std::string foreign = line;
  foreign.replace(foreign.find("\\u00f6"), 6, "\\u20ac");
  EXPECT_FALSE(ReadRecordLine(foreign, read)) << foreign;
}

TEST(BatchRecord, InputsReadBackAsWrittenAndALineWithoutThemIsOfAnOlderBatch) {
  CellRecord done;
  done.source = "A.ASM";
  done.size = 10;
  done.crc32 = "00000001";
  done.folder = "A";
  done.state = CellState::Done;
  done.exit_code = 0;
  done.output = "OUTPUT.ASM";
  done.output_size = 20;
  done.output_crc32 = "00000002";
  const std::string old_form = RecordLine(done);

  struct Case {
    CellInputs inputs;
    std::string fields;  // as they stand in the line, before "seconds"
  };
  const Case cases[] = {
      {{false, "/t", {{1, "N44W072B.DEM", FileSum{2884802, "0a0b0c0d"}}}, FileSum{123456, "ffff0000"}},
       "\"mode\": \"readdem\", \"tiles_from\": \"/t\", \"dem1\": \"N44W072B.DEM\", \"dem1_size\": 2884802, "
       "\"dem1_crc32\": \"0a0b0c0d\", \"korvante_size\": 123456, \"korvante_crc32\": \"ffff0000\""},
      // DEM2 not read (the cell reaches only south); a tile and korvante that could not be read.
      {{false, "C:\\mapdata\\DEMs\\",
        {{1, "N47E011B.DEM", FileSum{2884802, "00000000"}}, {3, "N46E011B.DEM", std::nullopt}},
        std::nullopt},
       "\"mode\": \"readdem\", \"tiles_from\": \"C:\\\\mapdata\\\\DEMs\\\\\", \"dem1\": \"N47E011B.DEM\", "
       "\"dem1_size\": 2884802, \"dem1_crc32\": \"00000000\", \"dem3\": \"N46E011B.DEM\", \"dem3_size\": 0, "
       "\"dem3_crc32\": \"\", \"korvante_size\": 0, \"korvante_crc32\": \"\""},
      {{true, "", {}, FileSum{7, "12345678"}},
       "\"mode\": \"nodem\", \"tiles_from\": \"\", \"korvante_size\": 7, \"korvante_crc32\": \"12345678\""},
  };
  const std::string tail = ", \"seconds\": 0.000}";
  ASSERT_TRUE(old_form.ends_with(tail));
  const std::string head = old_form.substr(0, old_form.size() - tail.size());
  for (const Case& c : cases) {
    CellRecord record = done;
    record.inputs = c.inputs;
    const std::string line = RecordLine(record);
    EXPECT_EQ(line, head + ", " + c.fields + tail);
    CellRecord read;
    ASSERT_TRUE(ReadRecordLine(line, read)) << line;
    ASSERT_TRUE(read.inputs.has_value()) << line;
    EXPECT_EQ(*read.inputs, c.inputs) << line;
    // A mode the batch never writes, or a sum cut off, makes the line no line.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"mode\": \"", "\"mode\": \"x"},
                                   {"\"korvante_size\"", "\"korvante_length\""},
                                   {"\"korvante_crc32\"", "\"korvante_crc\""}}) {
      std::string spoilt = line;
      spoilt.replace(spoilt.find(from), from.size(), to);
      EXPECT_FALSE(ReadRecordLine(spoilt, read)) << spoilt;
    }
  }
  // The line an older batch wrote is read, without inputs.
  CellRecord read;
  ASSERT_TRUE(ReadRecordLine(old_form, read));
  EXPECT_EQ(read.state, CellState::Done);
  EXPECT_EQ(read.output_crc32, "00000002");
  EXPECT_FALSE(read.inputs.has_value());
}

}  // namespace
}  // namespace korvante::tiles
