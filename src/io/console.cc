// Console output and console questions.
#include "io/io.h"

#include "platform/platform.h"

namespace korvante {

// Settling first lets a failed block write end the run before the text appears.
void ConsoleText(std::string_view t) {
  SettleWrites();
  platform::ConsoleWrite(t);
}

void ConsoleLine(std::string_view t) {
  SettleWrites();
  platform::ConsoleWrite(t);
  platform::ConsoleWrite("\n");
}

void ClearScreen() {
  SettleWrites();
  platform::ClearScreen();
}

// Does not settle writes, so no failed write is raised from here.
void EndConsole() { platform::ConsoleEnd(); }

bool ConsoleIsTerminal() { return platform::InputIsTerminal() && platform::OutputIsTerminal(); }

void WaitForKey() {
  SettleWrites();
  platform::WaitForKey();
}

// False means the question must be asked again, though `answer` may already be changed: `a,b` sets
// it to a and returns false, while `"a,b"` is taken whole.
bool ParseAnswer(std::string_view line, Text& answer) {
  std::size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string_view::npos) {
    answer.clear();
    return true;
  }
  std::string_view rest;
  if (line[pos] == '"') {
    std::size_t close = line.find('"', pos + 1);
    // Without a closing quote the rest of the line is the answer, trailing spaces included.
    if (close == std::string_view::npos) {
      answer.assign(line.substr(pos + 1));
      return true;
    }
    answer.assign(line.substr(pos + 1, close - pos - 1));
    rest = line.substr(close + 1);
  } else {
    std::size_t comma = line.find(',', pos);
    std::string_view unquoted = line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    // Only spaces are cut from the end; a trailing tab stays.
    std::size_t last = unquoted.find_last_not_of(' ');
    answer.assign(last == std::string_view::npos ? std::string_view() : unquoted.substr(0, last + 1));
    // The comma itself counts as something behind the answer.
    if (comma != std::string_view::npos) return false;
  }
  // `rest` stays empty for an unquoted answer; behind a closing quote only spaces may follow.
  return rest.find_first_not_of(' ') == std::string_view::npos;
}

Text AskText(std::string_view prompt) {
  Text line;
  Text answer;
  for (;;) {
    ConsoleText(prompt);
    ConsoleText("? ");
    // The end of input ends the run, as asking again could never get an answer.
    if (!platform::ConsoleReadLine(line)) FatalError(Failure::InputPastEnd, places::kConsoleInput);
    // A terminal echoes the Enter key; anything else gets its line break from us.
    if (!platform::InputIsTerminal()) ConsoleText("\n");
    if (ParseAnswer(line, answer)) return answer;
    ConsoleLine("Eingabe korrigieren");
  }
}

}  // namespace korvante
