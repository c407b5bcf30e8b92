// Entry of korvante-tiles, the tool that prepares elevation tiles for korvante.
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tool.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  korvante::tiles::Console console;
  console.echo = true;
  const int code = korvante::tiles::RunTiles(args, console);
  // Where the tool runs the program's code, the console is set up for the program's
  // messages (UTF-8 on Windows), and the tool's lines that quote them need it so; it is
  // the user's again when the tool ends, as it is when korvante ends.
  korvante::platform::ConsoleEnd();
  return code;
}
