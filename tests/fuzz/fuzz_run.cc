// The whole program in-process, on a scratch directory of its own: a source, perhaps
// tiles, perhaps files that already bear the program's names, and the console answers
// on standard input. Whatever happens, the run ends with 0, 1 or 255, every file that
// was there before is unchanged (only TEMP1.TMP may be replaced, and not when it is the
// source or the run starts from it), the only new files are TEMP1.TMP and the first
// free output name, and no descriptor is left open. The console output goes to /dev/null.
//
// Input: byte 0 and byte 1 are flags (see the Layout below); byte 2 has two more in its
// top bits, and its low six bits % 10 are the number of answers, one byte each picks from
// kAnswers; then one byte gives the length of the tile
// bytes, which follow; the rest is the source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dem/dem.h"
#include "fuzz_support.h"
#include "lwm/lwm.h"
#include "platform/platform.h"
#include "run/run.h"

namespace korvante::fuzz {
namespace {

namespace fs = std::filesystem;

// Answers for the menu, the name dialogue, its pauses and the tile directory question.
constexpr std::string_view kAnswers[] = {
    "",           "2",         "t",          "A.ASM",         "DEMS",        "A.ASM",  "n",
    "a.asm",      "TEMP1.TMP", "OUTPUT.ASM", "ABC",           "ABCDEFGHI",   "ABCDEFGHI.ASM",
    "MISSING.ASM", "SUB\\A.ASM", "\"A.ASM\"", "A.ASM, x",     "  A.ASM  ",   "T",      "x",
    "NOPE",       "C:DEMS",    "dems\\",     "temp1.tmp",     "output1.asm", "\"A.ASM\" x",
    "A.ASM,",     "DEMS\\SUB", "tmp",        "22",            "\t2",         "SUB",
};
constexpr std::size_t kAnswerCount = sizeof kAnswers / sizeof kAnswers[0];

constexpr std::uint64_t kTileBytes = 2884802;

// The layout of one input.
struct Layout {
  // flags A
  bool source_as_temp = false;      // 0: the source also as TEMP1.TMP
  bool source_as_output = false;    // 1: the source also as OUTPUT.ASM
  bool output1_exists = false;      // 2: OUTPUT1.ASM exists
  bool all_outputs_exist = false;   // 3+4: OUTPUT.ASM to OUTPUT98.ASM all exist
  bool output_dangling = false;     // 5: OUTPUT.ASM a link to a file that does not exist
  bool answers_crlf = false;        // 6
  bool last_without_lf = false;     // 7
  // flags B
  int tiles = 0;                    // 0-1: none, DEM1 in DEMS, DEM1 in dems (lower case), all four
  bool full_tiles = false;          // 2: tiles of full size, the tile bytes repeated
  bool omit_dem3 = false;           // 3: with all four, leave DEM3 out
  bool source_in_sub = false;       // 4: SUB/A.ASM as well
  bool temp_is_directory = false;   // 5
  bool output_is_directory = false; // 6
  bool source_lower_case = false;   // 7: the source is a.asm
  // byte 2
  bool temp_hard_link = false;      // 6: TEMP1.TMP a second name of KEEP.TXT
  bool temp_symlink = false;        // 7: TEMP1.TMP a link to KEEP.TXT
  std::vector<std::string> answers;
  std::string tile;
  std::string source;
};

Layout ReadLayout(const std::uint8_t* data, std::size_t size) {
  Layout l;
  std::size_t i = 0;
  auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  const std::uint8_t a = next();
  const std::uint8_t b = next();
  l.source_as_temp = a & 1;
  l.source_as_output = a & 2;
  l.output1_exists = a & 4;
  l.all_outputs_exist = (a & 0x18) == 0x18;
  l.output_dangling = (a & 0x20) && !l.source_as_output;
  l.answers_crlf = a & 0x40;
  l.last_without_lf = a & 0x80;
  l.tiles = b & 3;
  l.full_tiles = b & 4;
  l.omit_dem3 = b & 8;
  l.source_in_sub = b & 0x10;
  l.temp_is_directory = (b & 0x20) && !l.source_as_temp;
  l.output_is_directory = (b & 0x40) && !l.source_as_output && !l.output_dangling;
  l.source_lower_case = b & 0x80;
  const std::uint8_t c = next();
  l.temp_hard_link = (c & 0x40) && !l.source_as_temp && !l.temp_is_directory;
  l.temp_symlink = (c & 0x80) && !l.source_as_temp && !l.temp_is_directory && !l.temp_hard_link;
  const int answers = (c & 0x3F) % 10;
  for (int k = 0; k < answers; ++k) l.answers.emplace_back(kAnswers[next() % kAnswerCount]);
  const std::size_t tile_size = next();
  for (std::size_t k = 0; k < tile_size && i < size; ++k) l.tile.push_back(static_cast<char>(next()));
  l.source.assign(reinterpret_cast<const char*>(data) + i, size - i);
  return l;
}

// --- the scratch directory ------------------------------------------------------------

struct Entry {
  fs::file_type type = fs::file_type::none;
  std::string bytes;      // a small regular file's contents, or a link's target
  struct stat st {};      // a large file is compared by its status
};
using Snapshot = std::map<std::string, Entry>;

constexpr std::uintmax_t kCompareBytesUpTo = 256 * 1024;

Snapshot Take(const std::string& dir) {
  Snapshot snapshot;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    Entry entry;
    entry.type = e.symlink_status().type();
    const std::string path = e.path().string();
    if (entry.type == fs::file_type::symlink) {
      entry.bytes = fs::read_symlink(e.path()).string();
    } else if (entry.type == fs::file_type::regular) {
      ::lstat(path.c_str(), &entry.st);
      if (static_cast<std::uintmax_t>(entry.st.st_size) <= kCompareBytesUpTo) entry.bytes = ReadFile(path);
    }
    snapshot[path.substr(dir.size() + 1)] = entry;
  }
  return snapshot;
}

bool Same(const Entry& a, const Entry& b) {
  if (a.type != b.type || a.bytes != b.bytes) return false;
  if (a.type != fs::file_type::regular) return true;
  return a.st.st_size == b.st.st_size && a.st.st_ino == b.st.st_ino &&
         a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec && a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

int OpenDescriptors() {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

void MakeParents(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
}

void MakeFile(const std::string& path, std::string_view bytes) {
  MakeParents(path);
  WriteFile(path, bytes);
}

// A full-size tile: the tile bytes over and over (zeros without any). Writing 2.8 MB
// for every input would cost more than the run, so the last one is kept outside the
// run's directory and linked in; a tile is only ever read.
void MakeFullTile(const std::string& path, const std::string& pattern) {
  static std::string cached_pattern;
  static bool cached = false;
  const std::string cache = ScratchDir() + "/tile";
  if (!cached || pattern != cached_pattern) {
    // Whole repeats of the pattern in each chunk, so the chunks run on into each other.
    std::string chunk;
    while (!pattern.empty() && chunk.size() + pattern.size() <= 64 * 1024) chunk += pattern;
    const int fd = ::open((cache + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "cannot create the tile");
    for (std::uint64_t done = 0; !chunk.empty() && done < kTileBytes;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), kTileBytes - done));
      Check(::write(fd, chunk.data(), n) == static_cast<ssize_t>(n), "cannot write the tile");
      done += n;
    }
    Check(::ftruncate(fd, static_cast<off_t>(kTileBytes)) == 0 && ::close(fd) == 0, "cannot finish the tile");
    fs::rename(cache + ".new", cache);
    cached_pattern = pattern;
    cached = true;
  }
  MakeParents(path);
  fs::create_hard_link(cache, path);
}

// The tile names the source's cell leads to, as the program builds them.
DemTileSet TilesOfSource(const std::string& source_path) {
  DemTileSet tiles;
  CellOrigin cell;
  StartRun();
  if (!EndsRun([&] {
        OpenForInput(kChannelRead, source_path, places::kUnplaced);
        ScanCellId(cell, kChannelRead);
      }))
    BuildTileNames(cell, tiles);
  CloseAllChannelsQuietly();
  return tiles;
}

std::string TileTail(const Text& name) {
  const std::string tail = name.size() > kTileNameLength ? name.substr(name.size() - kTileNameLength) : name;
  return platform::HostPath(tail);
}

void Populate(const Layout& l) {
  const std::string source_name = l.source_lower_case ? "a.asm" : "A.ASM";
  MakeFile(source_name, l.source);
  if (l.source_as_temp) MakeFile("TEMP1.TMP", l.source);
  if (l.source_as_output) MakeFile("OUTPUT.ASM", l.source);
  if (l.source_in_sub) MakeFile("SUB/A.ASM", l.source);
  if (l.output1_exists) MakeFile("OUTPUT1.ASM", "earlier output\r\n");
  if (l.all_outputs_exist) {
    for (int k = 0; k <= 98; ++k) {
      const std::string name = k == 0 ? "OUTPUT.ASM" : "OUTPUT" + std::to_string(k) + ".ASM";
      if (!fs::exists(fs::symlink_status(name))) MakeFile(name, "taken\r\n");
    }
  }
  if (l.output_dangling && !fs::exists(fs::symlink_status("OUTPUT.ASM"))) fs::create_symlink("VICTIM.TXT", "OUTPUT.ASM");
  if (l.temp_is_directory) fs::create_directory("TEMP1.TMP");
  if (l.temp_hard_link || l.temp_symlink) {
    // Someone else's file behind the temporary file's name: replacing TEMP1.TMP must
    // take the name only.
    MakeFile("KEEP.TXT", "not the program's\r\n");
    if (l.temp_hard_link) fs::create_hard_link("KEEP.TXT", "TEMP1.TMP");
    else fs::create_symlink("KEEP.TXT", "TEMP1.TMP");
  }
  if (l.output_is_directory && !fs::exists(fs::symlink_status("OUTPUT.ASM"))) fs::create_directory("OUTPUT.ASM");
  if (l.tiles == 0) return;

  const DemTileSet tiles = TilesOfSource(source_name);
  if (tiles.DEM1.empty()) return;  // the cell scan itself ended the run
  std::vector<std::string> names = {TileTail(tiles.DEM1)};
  if (l.tiles == 3) {
    names.push_back(TileTail(tiles.DEM2));
    if (!l.omit_dem3) names.push_back(TileTail(tiles.DEM3));
    names.push_back(TileTail(tiles.DEM4));
  }
  std::string first;
  for (const std::string& name : names) {
    const std::string path = (l.tiles == 2 ? "dems/" + AsciiLower(name) : "DEMS/" + name);
    if (fs::exists(fs::symlink_status(path))) continue;
    if (first.empty()) {
      first = path;
      if (l.full_tiles) MakeFullTile(path, l.tile);
      else MakeFile(path, l.tile);
    } else {
      MakeParents(path);
      fs::create_hard_link(first, path);  // a tile is only ever read
    }
  }
}

// --- what the dialogue will do -----------------------------------------------------

struct Prediction {
  bool answers_run_out = false;
  bool nothing_at_all = false;
  RunMode mode = RunMode::ReadDem;
  std::string source;
};

Prediction Predict(const std::vector<std::string>& lines) {
  Prediction p;
  std::size_t next = 0;
  auto ask = [&](std::string& answer) {
    while (next < lines.size())
      if (ParseAnswer(lines[next++], answer)) return true;
    p.answers_run_out = true;
    return false;
  };
  std::string answer;
  if (!ask(answer)) return p;
  const std::string first = LowerCase(answer).substr(0, 1);
  if (first == "n") {
    p.nothing_at_all = true;
    return p;
  }
  p.mode = first == "t" ? RunMode::StartFromTmp : first == "2" ? RunMode::NoDem : RunMode::ReadDem;
  for (;;) {
    std::string name;
    if (!ask(name)) return p;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
      if (!ask(answer)) return p;
      if (name.size() > 8 && !ask(answer)) return p;
      continue;
    }
    if (dot + 1 > 9) {
      if (!ask(answer)) return p;
      continue;
    }
    if (CanOpenForReading(name)) {
      p.source = name;
      return p;
    }
    if (!ask(answer)) return p;
  }
}

bool SameFile(const std::string& name, const std::string& other) {
  platform::Opened a = platform::OpenExisting(name);
  if (a.failure != Failure::None) return false;
  platform::Opened b = platform::OpenExisting(other);
  bool same = b.failure == Failure::None && platform::SameFile(platform::IdentityOf(a.handle), platform::IdentityOf(b.handle));
  platform::Close(a.handle);
  if (b.failure == Failure::None) platform::Close(b.handle);
  return same;
}

std::string FirstFreeOutput() {
  for (int k = 0; k <= 98; ++k) {
    const std::string name = k == 0 ? "OUTPUT.ASM" : "OUTPUT" + std::to_string(k) + ".ASM";
    if (!CanOpenForReading(name)) return name;
  }
  return {};
}

bool EndsInLineEnd(const std::string& bytes) {
  return bytes.empty() || (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
}

// --- one run -------------------------------------------------------------------------

int saved_stdin = -1;
int home = -1;

void RunOnce(const Layout& l) {
  const std::string dir = ScratchDir() + "/run";
  const std::string answers_path = ScratchDir() + "/answers";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directory(dir);
  Check(::chdir(dir.c_str()) == 0, "cannot enter the scratch directory");

  std::string answers;
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < l.answers.size(); ++k) {
    const bool last = k + 1 == l.answers.size();
    answers += l.answers[k];
    if (!(last && l.last_without_lf)) answers += l.answers_crlf ? "\r\n" : "\n";
    if (!(last && l.last_without_lf && l.answers[k].empty())) lines.push_back(l.answers[k]);
  }
  WriteFile(answers_path, answers);

  Populate(l);
  const Prediction p = Predict(lines);
  const bool temp_is_source = !p.source.empty() && SameFile(p.source, "TEMP1.TMP");
  const std::string free_output = FirstFreeOutput();
  const Snapshot before = Take(dir);
  const int descriptors = OpenDescriptors();

  const int in = ::open(answers_path.c_str(), O_RDONLY);
  Check(in >= 0, "cannot open the answers");
  ::dup2(in, STDIN_FILENO);
  ::close(in);
  const int exit_code = RunProgram();
  ::dup2(saved_stdin, STDIN_FILENO);

  const Snapshot after = Take(dir);
  Check(OpenDescriptors() == descriptors, "the run left a descriptor open");
  Check(exit_code == 0 || exit_code == 1 || exit_code == 255, "exit code " + std::to_string(exit_code));

  const bool quiet_end = p.answers_run_out || p.nothing_at_all;
  if (p.answers_run_out) Check(exit_code == 255, "input ended in the dialogue, exit " + std::to_string(exit_code));
  if (p.nothing_at_all) Check(exit_code == 0, "menu answer n, exit " + std::to_string(exit_code));
  const bool temp_may_change =
      !quiet_end && exit_code != 1 && p.mode != RunMode::StartFromTmp && !temp_is_source;

  for (const auto& [name, entry] : before) {
    auto it = after.find(name);
    Check(it != after.end(), name + " is gone after the run");
    if (name == "TEMP1.TMP" && temp_may_change) continue;  // replaced, link or file
    Check(Same(entry, it->second), name + " changed in the run");
  }
  std::vector<std::string> outputs;
  for (const auto& [name, entry] : after) {
    if (before.count(name) != 0) continue;
    if (name == "TEMP1.TMP") {
      Check(temp_may_change, "TEMP1.TMP created in a run that must not write it");
      continue;
    }
    Check(name.rfind("OUTPUT", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".ASM") == 0,
          "unexpected new file " + name);
    outputs.push_back(name);
  }
  Check(outputs.size() <= 1, "more than one output file");
  Check(!quiet_end || outputs.empty(), "an output file although the run ended in the dialogue");
  if (exit_code == 1) Check(outputs.empty(), "an output file in a run that ended with exit code 1");
  if (exit_code == 0 && !quiet_end) {
    Check(outputs.size() == 1, "a normal end without an output file");
    Check(outputs[0] == free_output, outputs[0] + " written, but " + free_output + " was the first free name");
    Check(EndsInLineEnd(after.at(outputs[0]).bytes), "the output does not end with CR LF");
    if (p.mode != RunMode::StartFromTmp) {
      auto temp = after.find("TEMP1.TMP");
      Check(temp != after.end() && temp->second.type == fs::file_type::regular, "no TEMP1.TMP after a normal end");
      Check(EndsInLineEnd(temp->second.bytes), "TEMP1.TMP does not end with CR LF");
    }
  }

  Check(::fchdir(home) == 0, "cannot go back to the starting directory");
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace korvante::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace korvante::fuzz;
  saved_stdin = ::dup(STDIN_FILENO);
  QuietConsole();  // the console of every run, and of the cell scans that name the tiles
  home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  korvante::fuzz::RunOnce(korvante::fuzz::ReadLayout(data, size));
  return 0;
}
