// Line input and line output on channels, over tiny fixture files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io.h"
#include "unit_support.h"

namespace korvante {
namespace {

using testing_support::Ended;
using testing_support::Ending;
using testing_support::FixtureDir;
using testing_support::ReadFileBytes;
using testing_support::kReturned;
using testing_support::kTestPlace;

std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// Every line of the file, read as the passes read: end-of-file test before each line.
std::vector<std::string> ReadAllLines(const std::string& path) {
  OpenForInput(kChannelRead, path, kTestPlace);
  std::vector<std::string> lines;
  while (!AtEndOfFile(kChannelRead, kTestPlace)) lines.emplace_back(ReadTextLineView(kChannelRead, kTestPlace));
  return lines;
}

std::string Show(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += "[";
    for (char c : line) {
      if (c == '\r') out += "<CR>";
      else if (c == '\n') out += "<LF>";
      else out += c;
    }
    out += "]";
  }
  return out;
}

TEST(LineInput, SmallFiles) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"cr alone ends a line", "abc\rdef", {"abc", "def"}},
      {"lf alone is a character", "abc\ndef\r\n", {"abc\ndef"}},
      {"ctrl-z is the end", "abc\r\n\x1a" "def", {"abc"}},
      {"ctrl-z inside a line", "ab\x1a" "c\r\n", {"ab"}},
      {"ctrl-z first", "\x1a" "abc\r\n", {}},
      {"ctrl-z between cr and lf", "abc\r\x1a\ndef", {"abc"}},
      {"nul dropped", Bytes("a\0\0b\r\n\0c", 8), {"ab", "c"}},
      {"nul-only line is empty", Bytes("\0\r\nx", 4), {"", "x"}},
      // A dropped byte is as if it were not there: the LF still follows the CR, and NULs
      // behind the last line make no line of their own.
      {"nul between cr and lf", Bytes("abc\r\0\ndef", 9), {"abc", "def"}},
      {"nul behind the last line", Bytes("abc\r\n\0\0", 7), {"abc"}},
      {"last line without line end", "abc\r\ndef", {"abc", "def"}},
      {"cr lf at the end adds no line", "abc\r\n", {"abc"}},
      {"cr at the very end", "abc\r", {"abc"}},
      {"lf at the very end", "abc\n", {"abc\n"}},
      {"lone cr", "\r", {""}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"cr cr lf", "ab\r\r\n", {"ab", ""}},
      // A CR right behind an LF of the line is part of the line and does not end it.
      {"lf cr inside a line", "abc\n\rdef\r\n", {"abc\n\rdef"}},
      {"lf cr then the line's own cr", "ab\n\r\r\n", {"ab\n\r"}},
      {"lf behind a kept cr is a character", "a\n\r\nb\r\n", {"a\n\r\nb"}},
      {"lf at a line's start takes the cr", "abc\r\n\n\rdef\r\n", {"abc", "\n\rdef"}},
      // The LF of a CR LF is no character of the next line, so the CR behind it ends one.
      {"cr behind a consumed lf", "abc\r\n\rdef", {"abc", "", "def"}},
      {"unix file is one line", "a\nb\nc\n", {"a\nb\nc\n"}},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    const std::string path = dir.Write("in.txt", c.bytes);
    std::vector<std::string> lines;
    const std::string ending = Ending([&] { lines = ReadAllLines(path); });
    EXPECT_EQ(ending, kReturned);
    EXPECT_EQ(Show(lines), Show(c.expected));
    CloseAllChannelsQuietly();
    // The count of lines read outlives the channel, until it opens again.
    EXPECT_EQ(LinesRead(kChannelRead), c.expected.size());
  }
  OpenForInput(kChannelRead, dir.Write("in.txt", "abc\r\n"), kTestPlace);
  EXPECT_EQ(LinesRead(kChannelRead), 0u);
  CloseAllChannelsQuietly();
}

TEST(LineInput, ReadingPastTheEndEndsTheRun) {
  struct Case {
    std::string name;
    std::string bytes;
    std::size_t lines_before_end;
  };
  const std::vector<Case> cases = {
      {"empty file", "", 0},
      {"only ctrl-z", "\x1a", 0},
      {"after the last line", "abc\r\n", 1},
      {"after a line ending in cr", "abc\r", 1},
      {"after a last line without line end", "abc\r\ndef", 2},
      {"behind a ctrl-z", "abc\r\n\x1a" "def\r\n", 1},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    const std::string path = dir.Write("in.txt", c.bytes);
    OpenForInput(kChannelRead, path, kTestPlace);
    for (std::size_t i = 0; i < c.lines_before_end; ++i) {
      EXPECT_FALSE(AtEndOfFile(kChannelRead, kTestPlace));
      ReadTextLineView(kChannelRead, kTestPlace);
    }
    EXPECT_TRUE(AtEndOfFile(kChannelRead, kTestPlace));
    const std::string ending = Ending([&] { ReadTextLineView(kChannelRead, kTestPlace); });
    EXPECT_EQ(ending, Ended(Failure::InputPastEnd, kTestPlace));
  }
}

// Lines that do not fit the read buffer, and line ends that fall on its edge.
TEST(LineInput, LongLinesAndBufferEdges) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> expected;
  };
  const std::string short_of_full(kChannelBufferSize - 1, 'a');
  const std::string full_buffer(kChannelBufferSize, 'a');
  const std::string ten_mb(10 * 1024 * 1024, 'x');
  // Line ends in every place of the 64-byte words that the line ends are marked in, and
  // lines that run over one, two and more of them; an LF before a CR is one of each.
  std::string every_length;
  std::vector<std::string> every_length_lines;
  for (std::size_t n = 0; n < 300; ++n) {
    std::string line(n, static_cast<char>('a' + n % 26));
    if (n % 7 == 3) line += "\n\r";
    every_length += line + "\r\n";
    every_length_lines.push_back(line);
  }
  const std::vector<Case> cases = {
      // The CR is the last byte of the first buffer, its LF the first of the next.
      {"cr lf split", short_of_full + "\r\nnext\r\n", {short_of_full, "next"}},
      {"cr lf after a full buffer", full_buffer + "\r\nnext", {full_buffer, "next"}},
      {"cr last byte of the file", short_of_full + "\r", {short_of_full}},
      {"cr on the edge without lf", short_of_full + "\rnext", {short_of_full, "next"}},
      // The LF ends one buffer and the CR behind it, in the next, stays in the line.
      {"lf cr split", short_of_full + "\n\rb\r\n", {short_of_full + "\n\rb"}},
      {"ctrl-z in the second buffer", full_buffer + "bc\x1a" "zzz\r\n", {full_buffer + "bc"}},
      {"ctrl-z first byte of the second buffer", full_buffer + "\x1a" "zzz", {full_buffer}},
      {"nul on the edge", short_of_full + std::string(1, '\0') + "b\r\n", {short_of_full + "b"}},
      // From the third block on, blocks are read and scanned ahead, on the job thread.
      {"cr lf split in blocks read ahead", full_buffer + short_of_full + "\r\nnext\r\n",
       {full_buffer + short_of_full, "next"}},
      {"ctrl-z in a block read ahead", full_buffer + full_buffer + "bc\x1a" "zzz\r\n",
       {full_buffer + full_buffer + "bc"}},
      {"nul in a block read ahead", full_buffer + full_buffer + std::string(1, '\0') + "b\r\nc\r\n",
       {full_buffer + full_buffer + "b", "c"}},
      {"ten megabytes", ten_mb + "\r\ny", {ten_mb, "y"}},
      {"lines of every length", every_length, every_length_lines},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    const std::string path = dir.Write("in.txt", c.bytes);
    std::vector<std::string> lines;
    const std::string ending = Ending([&] { lines = ReadAllLines(path); });
    EXPECT_EQ(ending, kReturned);
    ASSERT_EQ(lines.size(), c.expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      EXPECT_EQ(lines[i].size(), c.expected[i].size());
      EXPECT_TRUE(lines[i] == c.expected[i]);
    }
    CloseAllChannelsQuietly();
  }
}

// A Ctrl-Z or a NUL wherever the block scan's vectors and words put it: a file with a
// Ctrl-Z reads as the file cut there, and a NUL before the end reads as if it were not
// there, while one behind the Ctrl-Z changes nothing.
TEST(LineInput, CtrlZAndNulAtEveryEdgeOfTheScan) {
  // Three blocks, the last of them one word and a few bytes, in lines of every length
  // up to 70, so that line ends fall in every place too.
  std::string text;
  for (std::size_t n = 0; text.size() < 2 * kChannelBufferSize + 100; ++n)
    text += std::string(n % 71, static_cast<char>('a' + n % 26)) + "\r\n";
  text.resize(2 * kChannelBufferSize + 100);
  const std::size_t block = kChannelBufferSize;
  const std::size_t last = 2 * block;
  std::vector<std::size_t> places = {0, 1, 15, 16, 17, 31, 32, 47, 48, 63, 64, 65, 127, 128, 1000};
  for (const std::size_t at : {block - 64, block - 17, block - 16, block - 1, block, block + 64, last, last + 63,
                               last + 64, last + 99})
    places.push_back(at);
  const auto cut = [&](std::size_t at) { return text.substr(0, at); };
  struct Case {
    std::string name;
    std::string bytes;
    std::string reads_as;
  };
  std::vector<Case> cases;
  for (const std::size_t at : places) {
    const std::string before = text.substr(0, at);
    const std::string behind = text.substr(at);
    const std::string where = " at " + std::to_string(at);
    cases.push_back({"ctrl-z" + where, before + "\x1a" + behind, cut(at)});
    cases.push_back({"nul" + where, before + std::string(1, '\0') + behind, text});
    cases.push_back({"nul behind a ctrl-z" + where, before + "\x1a" + std::string(1, '\0') + behind, cut(at)});
    cases.push_back({"nul then ctrl-z" + where, before + std::string(1, '\0') + "\x1a" + behind, cut(at)});
    // A NUL far before the Ctrl-Z, in another vector or block.
    if (at >= 20)
      cases.push_back({"nul far before a ctrl-z" + where,
                       text.substr(0, 3) + std::string(1, '\0') + text.substr(3, at - 3) + "\x1a" + behind, cut(at)});
  }
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    const std::string ending = Ending([&] {
      lines = ReadAllLines(dir.Write("in.txt", c.bytes));
      CloseAllChannelsQuietly();
      expected = ReadAllLines(dir.Write("plain.txt", c.reads_as));
    });
    EXPECT_EQ(ending, kReturned);
    EXPECT_TRUE(lines == expected) << lines.size() << " lines, expected " << expected.size();
    CloseAllChannelsQuietly();
  }
}

// The first of a byte in a line as read, whether vectors look at it or a plain loop.
TEST(LineInput, FindInLine) {
  struct Case {
    std::string line;
    std::size_t expected;
  };
  std::vector<Case> cases = {{"", 0}, {";", 0}, {"a", 1}, {"a;b;c", 1}};
  for (const std::size_t at : {1u, 15u, 16u, 17u, 31u, 32u, 47u, 48u, 49u, 64u, 100u}) {
    cases.push_back({std::string(at, 'x') + ";" + std::string(20, 'y'), at});
    cases.push_back({std::string(at, 'x'), at});  // none: the line's length
  }
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("line of " + std::to_string(c.line.size()) + " bytes, expected " + std::to_string(c.expected));
    StartRun();
    // Lines as the reader hands them out: the usual, and one behind a NUL, which comes
    // from the spill text.
    OpenForInput(kChannelRead, dir.Write("in.txt", c.line + "\r\n" + c.line + std::string(1, '\0') + "\r\n"),
                 kTestPlace);
    EXPECT_EQ(FindInLine(ReadTextLineView(kChannelRead, kTestPlace), ';'), c.expected);
    EXPECT_EQ(FindInLine(ReadTextLineView(kChannelRead, kTestPlace), ';'), c.expected);
    CloseAllChannelsQuietly();
  }
}

TEST(LineOutput, EveryLineEndsInCrLf) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string expected;
  };
  const std::string long_line(kChannelBufferSize + 100, 'q');
  const std::string half_buffer(kChannelBufferSize / 2, 'h');
  const std::vector<std::string> many(30000, std::string(40, 'm'));
  std::string many_written;
  for (const std::string& line : many) many_written += line + "\r\n";
  const std::vector<Case> cases = {
      {"one line", {"abc"}, "abc\r\n"},
      {"empty text is an empty line", {""}, "\r\n"},
      {"several", {"abc", "", " ", "def"}, "abc\r\n\r\n \r\ndef\r\n"},
      {"bytes as they are", {Bytes("a\0\xFF\x1a", 4), "x\ry\nz"}, Bytes("a\0\xFF\x1a\r\n", 6) + "x\ry\nz\r\n"},
      {"nothing written", {}, ""},
      {"longer than the buffer", {"a", long_line, "b"}, "a\r\n" + long_line + "\r\nb\r\n"},
      {"filling the buffer", {half_buffer, half_buffer, half_buffer},
       half_buffer + "\r\n" + half_buffer + "\r\n" + half_buffer + "\r\n"},
      {"short lines past several buffers", many, many_written},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    // Every short line is also made where it is written, as the point lines are, one
    // at a time and up to three at once.
    for (const std::string way : {"", ", made in place", ", made in place three at a time"}) {
      SCOPED_TRACE(c.name + way);
      StartRun();
      const std::string path = dir.Path("out.txt");
      const std::string ending = Ending([&] {
        CreateForOutput(kChannelWrite, path, true, kTestPlace);
        for (std::size_t i = 0; i < c.lines.size();) {
          const std::string& line = c.lines[i];
          if (way.empty() || line.size() > 150) {
            WriteTextLine(kChannelWrite, line, kTestPlace);
            ++i;
          } else if (way == ", made in place") {
            char* space = LineSpace(kChannelWrite, 200, kTestPlace);
            line.copy(space, line.size());
            EndLine(kChannelWrite, line.size(), kTestPlace);
            ++i;
          } else {
            char* const space = LineSpace(kChannelWrite, 3 * 152, kTestPlace);
            std::size_t n = 0;
            for (int k = 0; k < 3 && i < c.lines.size() && c.lines[i].size() <= 150; ++k, ++i)
              n += (c.lines[i] + "\r\n").copy(space + n, c.lines[i].size() + 2);
            EndLines(kChannelWrite, n, kTestPlace);
          }
        }
        CloseChannel(kChannelWrite, kTestPlace);
      });
      EXPECT_EQ(ending, kReturned);
      const std::string written = ReadFileBytes(path);
      EXPECT_EQ(written.size(), c.expected.size());
      EXPECT_TRUE(written == c.expected) << Show({written});
    }
  }
}

// A line made in place takes no more than the room it was given; beyond it, or with no
// room asked for, the run ends and nothing of that line is written.
TEST(LineOutput, AMadeLineStaysInItsRoom) {
  struct Case {
    std::string name;
    std::size_t room;  // 0: no room asked for
    std::size_t length;
    std::string ending;
    std::string written;
  };
  const std::string returned(kReturned);
  const std::string refused = Ended(Failure::InvalidCall, kTestPlace);
  const std::vector<Case> cases = {
      {"all of the room", 8, 8, returned, "before\r\n01234567\r\n"},
      {"less than the room", 8, 3, returned, "before\r\n012\r\n"},
      {"nothing", 8, 0, returned, "before\r\n\r\n"},
      {"one past the room", 8, 9, refused, "before\r\n"},
      {"no room asked for", 0, 1, refused, "before\r\n"},
  };
  FixtureDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    const std::string path = dir.Path("out.txt");
    CreateForOutput(kChannelWrite, path, true, kTestPlace);
    WriteTextLine(kChannelWrite, "before", kTestPlace);
    EXPECT_EQ(Ending([&] {
                if (c.room > 0) std::string("0123456789").copy(LineSpace(kChannelWrite, c.room, kTestPlace), c.room);
                EndLine(kChannelWrite, c.length, kTestPlace);
              }),
              c.ending);
    CloseAllChannelsQuietly();
    EXPECT_EQ(Show({ReadFileBytes(path)}), Show({c.written}));
  }
}

}  // namespace
}  // namespace korvante
