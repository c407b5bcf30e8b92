// The program's entry: everything happens in RunProgram; only here does the process end.
#include <string_view>
#include <vector>

#include "run/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  int exit_code = 0;
  if (korvante::AnswerCommandLine(args, exit_code)) return exit_code;
  return korvante::RunProgram();
}
