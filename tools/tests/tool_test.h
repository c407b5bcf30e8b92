// What the tests of korvante-tiles share: running the tool in-process, reading and
// writing files, listing a directory, and a scratch directory for each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/tool.h"
#include "tile/tile.h"

namespace korvante::tiles {
namespace testing_support {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
  std::string err;
};

inline Result RunTool(const std::vector<std::string>& args) {
  std::vector<std::string_view> views(args.begin(), args.end());
  Console console;
  int code = RunTiles(views, console);
  return {code, console.out, console.err};
}

// Runs one subcommand with `args` behind its name.
inline Result RunSubcommand(const std::string& subcommand, const std::vector<std::string>& args) {
  std::vector<std::string> all = {subcommand};
  all.insert(all.end(), args.begin(), args.end());
  return RunTool(all);
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `text` with its first `from` made `to` (a test fails when there is none).
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The names in a directory, sorted, one blank between: shows leftovers and absences.
inline std::string Listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// The sample at (row, col) of a tile's bytes, low byte first; "-" when it is cut off.
inline std::string SampleAt(const std::string& tile, int row, int col) {
  std::size_t at = (static_cast<std::size_t>(row) * kTileSide + static_cast<std::size_t>(col)) * 2;
  if (at + 2 > tile.size()) return "-";
  auto low = static_cast<unsigned char>(tile[at]);
  auto high = static_cast<unsigned char>(tile[at + 1]);
  return std::to_string(static_cast<std::int16_t>(low | high << 8));
}

// A tile's bytes with sample (row, col) = height(row, col); big-endian for .hgt files.
inline std::string Samples(int side, bool big_endian, const std::function<int(int, int)>& height) {
  std::string bytes;
  bytes.reserve(2 * static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  for (int row = 0; row < side; ++row) {
    for (int col = 0; col < side; ++col) {
      auto bits = static_cast<std::uint16_t>(height(row, col));
      char low = static_cast<char>(bits & 0xFF);
      char high = static_cast<char>(bits >> 8);
      bytes += big_endian ? high : low;
      bytes += big_endian ? low : high;
    }
  }
  return bytes;
}

// Writes the synthetic tile `name` (synth with `options`); true when it was written.
inline bool MakeTile(const std::string& name, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"synth", "--force", name};
  args.insert(args.end(), options.begin(), options.end());
  return RunTool(args).code == 0;
}

// `path` with the host's separator, as the tool shows a path that it put together.
inline std::string Native(const std::string& path) { return fs::path(path).make_preferred().string(); }

// A row's arguments in one line, to name the row when it fails.
inline std::string ArgsText(const std::vector<std::string>& args) {
  if (args.empty()) return "(no arguments)";
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + (arg.empty() ? std::string("\"\"") : arg);
  return text;
}

// A subcommand refusing what it was given: its exit code and all it writes on stderr,
// with nothing on stdout.
struct Refusal {
  std::vector<std::string> args;
  int code;
  std::string err;
};

// Runs `subcommand` with each row's arguments and checks that it refuses them so.
inline void ExpectRefusals(const std::string& subcommand, const std::vector<Refusal>& rows) {
  for (const Refusal& row : rows) {
    SCOPED_TRACE(subcommand + " " + ArgsText(row.args));
    Result result = RunSubcommand(subcommand, row.args);
    EXPECT_EQ(result.code, row.code) << row.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, row.err);
  }
}

// Lines joined, each ended by a line break: the expected text of stdout.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class TilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("korvante-tiles-test-" + std::to_string(random()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  // Empties the scratch directory between the rows of a table.
  void Clear() {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
  }

  fs::path old_dir_;
  fs::path dir_;
};

}  // namespace testing_support
}  // namespace korvante::tiles
