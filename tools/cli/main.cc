// Entry of korvante-tiles, the tool that prepares elevation tiles for korvante.
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "common/tool.h"
#include "platform/platform.h"

namespace {

// `args` are UTF-8 text on every host.
int RunTool(const std::vector<std::string>& args) {
  // The tool's lines quote names as UTF-8, as the program's messages are: the console is
  // set up for them (UTF-8 on Windows) and is the user's again when the tool ends.
  korvante::platform::ConsoleStart();
  std::vector<std::string_view> views(args.begin(), args.end());
  korvante::tiles::Console console;
  console.echo = true;
  const int code = korvante::tiles::RunTiles(views, console);
  korvante::platform::ConsoleEnd();
  return code;
}

}  // namespace

#ifdef _WIN32
// The wide arguments: the narrow ones would be in the ANSI code page, which holds few of
// the names a user may type.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(korvante::platform::NameOfWide(argv[i]));
  return RunTool(args);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunTool(args);
}
#endif
