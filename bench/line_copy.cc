// A reference, not the program: the source copied line by line twice (source to one
// file, that file to another) through the program's own line reader and line writer,
// with no statement handled. Whatever the passes do, they cannot be faster than this.
//
//   line_copy SOURCE OUT1 OUT2
#include "io/io.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  using namespace korvante;
  StartRun();
  const RunEnd end = RunToEnd([&] {
    const char* from[] = {argv[1], argv[2]};
    const char* to[] = {argv[2], argv[3]};
    for (int pass = 0; pass < 2; ++pass) {
      OpenForInput(kChannelRead, from[pass], places::kUnplaced);
      CreateForOutput(kChannelWrite, to[pass], true, places::kUnplaced);
      while (!AtEndOfFile(kChannelRead, places::kUnplaced))
        WriteTextLine(kChannelWrite, ReadTextLineView(kChannelRead, places::kUnplaced), places::kUnplaced);
      CloseAllChannels(places::kUnplaced);
    }
  });
  return end.failure == Failure::None ? 0 : 1;
}
