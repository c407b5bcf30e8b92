// Run control: the dialogue, the order of the phases, the output name, the program.
#pragma once

#include <string_view>
#include <vector>

#include "io/io.h"
#include "output/output.h"
#include "text/text.h"

namespace korvante {

enum class RunMode { ReadDem, NoDem, StartFromTmp, NothingAtAll };

// Clears the screen and writes the banner and the menu.
void ShowBanner();
// Asks for the menu answer; "n" ends the run at once (a normal end).
RunMode ChooseRunMode();
// Asks for the source file's name until it passes the checks and opens; the source is
// then open for line input on the reading channel.
Text OpenSourceFile();
// "? " and one answer, thrown away.
void Pause();

// The output's names are OUTPUT.ASM (counter 0), OUTPUT1.ASM .. OUTPUT98.ASM, tried in
// that order.
inline constexpr int kLastOutputCounter = 98;
// The output name of a counter from 0 to kLastOutputCounter.
Text OutputName(int counter);
// Whether `name` is exactly one of the output names, as the program spells them.
bool IsOutputName(std::string_view name);
// The first output name that does not open for reading; ends the run (exit 1) when
// every one of them does.
Text ChooseOutputName();

// The phases of one run, in the order of its mode.
void RunSequence(RunMode mode, const Text& source_name, HeightRange& range);

// Reports the end that RunToEnd gave: for a failure its line and, at a terminal, the
// wait for a key; nothing for any other end.
void ReportRunEnd(const RunEnd& end);

// Answers `--help` or `--version` given alone (the program's arguments, without its
// name): writes the usage or the version and sets `exit_code`. False for any other
// arguments, which the program ignores.
bool AnswerCommandLine(const std::vector<std::string_view>& args, int& exit_code);

// The whole program, from the banner to the end of the run; returns the exit code.
int RunProgram();

}  // namespace korvante
