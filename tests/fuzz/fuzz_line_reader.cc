// Line input and the line reader over arbitrary file contents: the lines read are the
// ones the line rules give, reading ends, and the lines copied through ReadSourceLine
// and FlushSourceLine come out as read, each ended by CR LF, lines of one blank dropped.
//
// Input: the file's bytes. When the first byte is odd, they are put behind a filler of
// almost one read block, so that line ends, NULs and Ctrl-Z fall on the block's edge;
// when it is also 2 or 3 mod 4 the filler is one line, which the input's bytes continue
// past the size of a write buffer.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lwm/lwm.h"

namespace korvante::fuzz {
namespace {

constexpr std::size_t kEdge = kChannelBufferSize;

std::string FileBytes(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size < 2 || (data[0] & 1) == 0) return bytes;
  // Lines of 'x' up to a few bytes before the edge; data[1] says how many.
  const std::size_t before = data[1] % 16;
  std::string filler;
  const bool one_line = (data[0] & 2) != 0;
  while (!one_line && filler.size() + 80 < kEdge - before) filler += std::string(78, 'x') + "\r\n";
  filler += std::string(kEdge - before - filler.size(), 'y');
  return filler + bytes;
}

void CheckLineInput(const std::string& path, const std::vector<std::string>& expected) {
  OpenForInput(kChannelRead, path, places::kUnplaced);
  std::size_t count = 0;
  while (!AtEndOfFile(kChannelRead, places::kUnplaced)) {
    Check(count < expected.size(), "ReadTextLineView: more lines than the file holds");
    const std::string_view line = ReadTextLineView(kChannelRead, places::kUnplaced);
    Check(line == expected[count], "ReadTextLineView: line " + std::to_string(count + 1) + " differs");
    ++count;
  }
  Check(count == expected.size(), "AtEndOfFile: true before the last line");
  // A read past the end ends the run; nothing else does.
  Check(EndsRun([&] { ReadTextLineView(kChannelRead, places::kUnplaced); }),
        "ReadTextLineView past the end did not end the run");
}

void CheckCopy(const std::string& path, const std::string& copy, const std::vector<std::string>& lines) {
  OpenForInput(kChannelRead, path, places::kUnplaced);
  CreateForOutput(kChannelWrite, copy, true, places::kUnplaced);
  SourceLine line;
  while (!AtEndOfFile(kChannelRead, places::kUnplaced)) {
    if (ReadSourceLine(line, kChannelRead, kChannelWrite) == LineKind::Statement) {
      Check(line.text.find(';') == Text::npos, "ReadSourceLine: a \";\" left in the statement part");
      Check(line.pendingComment.empty() || line.pendingComment[0] == ';', "ReadSourceLine: comment without \";\"");
      FlushSourceLine(line, kChannelWrite);
    } else {
      Check(line.text.empty(), "ReadSourceLine: a whole-line comment left text behind");
    }
  }
  CloseAllChannels(places::kUnplaced);
  std::string expected;
  for (const std::string& l : lines)
    if (l != " ") expected += l + "\r\n";
  Check(ReadFile(copy) == expected, "ReadSourceLine/FlushSourceLine: the copy differs from the lines read");
}

}  // namespace
}  // namespace korvante::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvante::fuzz::QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvante::fuzz;
  const std::string bytes = FileBytes(data, size);
  const std::string path = ScratchDir() + "/LINES.ASM";
  const std::string copy = ScratchDir() + "/COPY.ASM";
  WriteFile(path, bytes);
  const std::vector<std::string> lines = ExpectedLines(bytes);
  korvante::StartRun();
  Check(!EndsRun([&] { CheckLineInput(path, lines); }), "line input ended the run");
  korvante::StartRun();
  Check(!EndsRun([&] { CheckCopy(path, copy, lines); }), "the line reader ended the run");
  return 0;
}
