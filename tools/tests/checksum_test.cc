// batch's CRC-32 against zlib's: fixed values, random bytes of many lengths at unaligned
// starts, the same bytes in pieces, the checksum of a file read in blocks, and the
// batch's sums of korvante and its tiles.
#include <zlib.h>

#include <random>
#include <thread>
#include <vector>

#include "batch/batch.h"
#include "common/checksum.h"
#include "tool_test.h"

namespace korvante::tiles {
namespace {

using testing_support::TilesTest;
using testing_support::WriteFile;

std::uint32_t ZlibCrc32(std::span<const char> bytes) {
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

// Random bytes, the same on every run.
std::string RandomBytes(std::size_t size) {
  std::mt19937 random(20261226);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string OnePass(std::string_view bytes) { return Crc32Text(Crc32(kCrc32Start, bytes)); }

TEST(Checksum, KnownValues) {
  struct Case {
    std::string bytes;
    std::string crc;
  };
  const Case cases[] = {
      {"", "00000000"},
      {"a", "e8b7be43"},
      {"123456789", "cbf43926"},
      {"The quick brown fox jumps over the lazy dog", "414fa339"},
      {std::string(1 << 20, '\0'), "a738ea1c"},
      {std::string(1 << 20, '\xFF'), "956bac74"},
  };
  for (const Case& c : cases) EXPECT_EQ(OnePass(c.bytes), c.crc) << c.bytes.size() << " bytes";
  EXPECT_EQ(Crc32Text(0x0000ABCDu), "0000abcd");
}

TEST(Checksum, ZlibsValueAtEveryLengthAndStart) {
  const std::string bytes = RandomBytes((3 << 20) + 100);
  const std::string_view all = bytes;
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t size = 0; size <= 300; ++size) {
      const std::string_view piece = all.substr(start, size);
      ASSERT_EQ(OnePass(piece), Crc32Text(ZlibCrc32(piece))) << start << " + " << size;
    }
  }
  for (std::size_t size : {std::size_t{65535}, std::size_t{1} << 20, (std::size_t{3} << 20) + 97}) {
    for (std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      const std::string_view piece = all.substr(start, size);
      EXPECT_EQ(OnePass(piece), Crc32Text(ZlibCrc32(piece))) << start << " + " << size;
    }
  }
}

TEST(Checksum, PiecesGiveOnePassesValue) {
  const std::string bytes = RandomBytes((2 << 20) + 13);
  const std::string_view all = bytes;
  const std::size_t steps[][4] = {{1, 3, 7, 13}, {0, 255, 4097, 65537}, {262144, 1, 262143, 0}};
  for (const auto& step : steps) {
    std::uint32_t crc = kCrc32Start;
    for (std::size_t at = 0, n = 0; at < all.size(); ++n) {
      const std::string_view piece = all.substr(at, step[n % 4]);
      crc = Crc32(crc, piece);
      at += piece.size();
      // A piece of no bytes, not even a buffer, as an empty vector gives, changes nothing.
      crc = Crc32(crc, std::span<const char>());
    }
    EXPECT_EQ(Crc32Text(crc), OnePass(all)) << step[0] << ", " << step[1] << ", " << step[2] << ", " << step[3];
  }
}

// Files across the 256 KiB blocks they are read in, an empty one, and one that is missing.
TEST_F(TilesTest, FileChecksumIsSizeAndCrcOfTheWholeFile) {
  const std::string bytes = RandomBytes((512 << 10) + 1);
  for (std::size_t size : {std::size_t{0}, std::size_t{262144}, bytes.size()}) {
    const std::string_view content = std::string_view(bytes).substr(0, size);
    WriteFile("file", std::string(content));
    std::uint64_t got_size = 1;
    std::string got_crc;
    ASSERT_TRUE(FileChecksum("file", got_size, got_crc));
    EXPECT_EQ(got_size, size);
    EXPECT_EQ(got_crc, Crc32Text(ZlibCrc32(content)));
  }
  std::uint64_t size = 0;
  std::string crc;
  EXPECT_FALSE(FileChecksum("missing", size, crc));
}

// A tile is summed the first time a worker asks, under the name korvante opens (letter
// case aside), and that sum holds for the whole batch, also for workers asking at once.
TEST_F(TilesTest, InputSumsTakeEachFileOnceABatch) {
  const std::string bytes = RandomBytes((512 << 10) + 7);
  const FileSum want{bytes.size(), Crc32Text(ZlibCrc32(bytes))};
  std::filesystem::create_directories("tiles");
  WriteFile("tiles/n44w072b.dem", bytes);
  WriteFile("tiles/N45W072B.DEM", bytes);
  WriteFile("korvante", bytes.substr(1));
  InputSums sums("korvante");
  ASSERT_TRUE(sums.Program().has_value());
  EXPECT_EQ(*sums.Program(), (FileSum{bytes.size() - 1, Crc32Text(ZlibCrc32(std::string_view(bytes).substr(1)))}));
  EXPECT_EQ(sums.Tile("tiles/N44W072B.DEM"), want);
  WriteFile("tiles/n44w072b.dem", "changed");
  EXPECT_EQ(sums.Tile("tiles/N44W072B.DEM"), want);
  EXPECT_EQ(sums.Tile("tiles/N46W072B.DEM"), std::nullopt);

  std::vector<std::optional<FileSum>> got(8);
  std::vector<std::thread> workers;
  for (auto& sum : got) workers.emplace_back([&sums, &sum] { sum = sums.Tile("tiles/N45W072B.DEM"); });
  for (std::thread& worker : workers) worker.join();
  for (const auto& sum : got) EXPECT_EQ(sum, want);

  EXPECT_FALSE(InputSums("missing").Program().has_value());
}

}  // namespace
}  // namespace korvante::tiles
