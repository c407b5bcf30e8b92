// How existing files are found: names as typed on a DOS-style system are mapped onto the
// host, and a name that does not exist exactly is found without regard to A-Z case,
// the exact spelling first, otherwise the first match in byte order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/io.h"
#include "platform/platform.h"
#include "unit_support.h"

namespace {

using korvante::testing_support::FixtureDir;

TEST(HostPath, DropsTheDriveLetterAndTurnsBackslashes) {
  // Asked of the file system itself, not of the mapping under test: where a backslash
  // separates folders, names are taken as they stand.
  FixtureDir dir;
  std::filesystem::create_directory(dir.Path("Sub"));
  dir.Write("Sub/F", "");
  if (std::filesystem::exists(dir.Path("Sub\\F")))
    GTEST_SKIP() << "this host takes names as they stand";
  struct Case {
    std::string name;
    std::string path;
  };
  const Case cases[] = {
      {"C:\\mapdata\\DEMs\\N47E011B.DEM", "/mapdata/DEMs/N47E011B.DEM"},
      {"..\\A.ASM", "../A.ASM"},
      {"D:SRTM\\", "SRTM/"},
      {"d:a.asm", "a.asm"},
      {"A.ASM", "A.ASM"},
      {"1:A.ASM", "1:A.ASM"},  // not a drive letter
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(korvante::platform::HostPath(c.name), c.path) << c.name;
}

// The first line of the file that opens under `name`, or "(none)".
std::string Opened(const std::string& name) {
  korvante::StartRun();
  if (!korvante::TryOpenForInput(korvante::kChannelRead, name)) return "(none)";
  std::string line(korvante::ReadTextLineView(korvante::kChannelRead, korvante::places::kUnplaced));
  korvante::CloseChannel(korvante::kChannelRead, korvante::places::kUnplaced);
  return line;
}

TEST(OpenExisting, FindsNamesWithoutRegardToCase) {
  FixtureDir dir;
  dir.Write("A.asm", "A.asm\r\n");
  dir.Write("a.asm", "a.asm\r\n");
  if (korvante::testing_support::ReadFileBytes(dir.Path("A.asm")) != "A.asm\r\n")
    GTEST_SKIP() << "this file system does not tell names apart by case";
  dir.Write("a.ASM", "a.ASM\r\n");
  std::filesystem::create_directory(dir.Path("Sub"));
  dir.Write("Sub/Tile.DEM", "Sub/Tile.DEM\r\n");
  std::filesystem::create_directory(dir.Path("dir.asm"));

  struct Case {
    std::string typed;
    std::string opened;
  };
  const Case cases[] = {
      {"a.ASM", "a.ASM"},         // the exact spelling wins
      {"A.asm", "A.asm"},
      {"A.ASM", "A.asm"},         // no exact name: the first match in byte order
      {"a.Asm", "A.asm"},
      {"SUB/TILE.DEM", "Sub/Tile.DEM"},  // every component is looked up
      {"sub\\tile.dem", "Sub/Tile.DEM"},
      {"B.ASM", "(none)"},
      {"DIR.ASM", "(none)"},      // a directory is not a file
      {"nosub/Tile.DEM", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Opened(dir.Path("") + c.typed), c.opened) << c.typed;
}

}  // namespace
