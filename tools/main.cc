// Entry of korvante-tiles, the tool that prepares elevation tiles for korvante.
#include <string_view>
#include <vector>

#include "tool.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  korvante::tiles::Console console;
  console.echo = true;
  return korvante::tiles::RunTiles(args, console);
}
