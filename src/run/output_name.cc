// The output file's name: the first free one of 99, so that no existing file is replaced.
#include "run/run.h"

namespace korvante {

Text ChooseOutputName() {
  constexpr int kLastCounter = 98;
  for (int counter = 0; counter <= kLastCounter; ++counter) {
    const Text suffix = counter == 0 ? Text() : TrimmedNumberText(static_cast<float>(counter));
    const Text candidate = "OUTPUT" + suffix + ".ASM";
    // A name that cannot be opened for reading, for whatever reason, is free. The source
    // is open for reading meanwhile, so a source of one of these names is found taken.
    if (!CanOpenForReading(candidate)) return candidate;
  }
  ConsoleLine("OUTPUT.ASM to OUTPUT98.ASM all exist - nothing written !!!");
  StopRun(kExitMissingData);
}

}  // namespace korvante
