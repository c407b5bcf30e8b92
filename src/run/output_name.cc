// The output file's name: the first free one of 99, so that no existing file is replaced.
#include "run/run.h"

#include "io/console_words.h"

namespace korvante {

Text OutputName(int counter) {
  const Text suffix = counter == 0 ? Text() : TrimmedNumberText(static_cast<float>(counter));
  return "OUTPUT" + suffix + ".ASM";
}

bool IsOutputName(std::string_view name) {
  // The names themselves are the rule, so a name is compared with each of them rather
  // than parsed by a second rule beside OutputName.
  if (!name.starts_with("OUTPUT") || !name.ends_with(".ASM")) return false;
  for (int counter = 0; counter <= kLastOutputCounter; ++counter) {
    if (name == OutputName(counter)) return true;
  }
  return false;
}

Text ChooseOutputName() {
  for (int counter = 0; counter <= kLastOutputCounter; ++counter) {
    const Text candidate = OutputName(counter);
    // A name that cannot be opened for reading, for whatever reason, is free. The source
    // is open for reading meanwhile, so a source of one of these names is found taken.
    if (!CanOpenForReading(candidate)) return candidate;
  }
  ConsoleLine(kNamesTaken);
  StopRun(kExitMissingData);
}

}  // namespace korvante
