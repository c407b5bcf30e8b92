// The batch overview of a region of COLUMNS x ROWS cells of korvante's size from 7.5 E,
// 47.8125 N, over the tiles in TILES: most cells done, every 7th failed, every 11th not
// run, as a batch leaves them. For preview.sh, which times it.
//
//   overview OUT.png TILES COLUMNS ROWS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tool.h"
#include "picture/overview.h"

int main(int argc, char** argv) {
  using namespace korvante::tiles;
  if (argc != 5) {
    std::fputs("usage: overview OUT.png TILES COLUMNS ROWS\n", stderr);
    return 2;
  }
  const int columns = std::atoi(argv[3]), rows = std::atoi(argv[4]);
  std::vector<OverviewCell> cells;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int n = row * columns + column;
      const double west = 7.5 + column * 0.46875, north = 47.8125 - row * 0.3515625;
      const OverviewState state = n % 7 == 3 ? OverviewState::Failed : n % 11 == 5 ? OverviewState::NotRun
                                                                                  : OverviewState::Done;
      cells.push_back({west, north - 0.3515625, west + 0.46875, north, state});
    }
  }
  try {
    const OverviewPicture shown = WriteBatchOverview(argv[1], cells, std::string(argv[2]));
    std::printf("%d x %d pixels, %d tiles\n", shown.width, shown.height, shown.tiles);
  } catch (const ToolError& error) {
    std::fprintf(stderr, "overview: %s\n", error.message.c_str());
    return 1;
  }
  return 0;
}
