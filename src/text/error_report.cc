// The error report: the one way a run ends when something fails that no part handles.
#include "text/text.h"

#include "platform/platform.h"

namespace korvante {
namespace {

Text Hex4(std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  Text out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return out;
}

}  // namespace

void FatalError(Failure failure, Place place) {
  ConsoleText("\n");
  ConsoleText(FailureMessage(failure));
  ConsoleLine(" in Modul KORVANTE an Adresse " + Hex4(place.segment) + ":" + Hex4(place.offset));
  CloseAllChannelsQuietly();
  // Every file is closed: a run that waits here for its key must not keep other runs
  // out of the folder.
  platform::ReleaseWorkingFolder();
  if (platform::InputIsTerminal() && platform::OutputIsTerminal()) {
    ConsoleText("\n");
    ConsoleText("Beliebige Taste zum Fortfahren drücken");
    platform::WaitForKey();
    ConsoleText("\n");
  }
  throw RunEnd{kExitErrorReport};
}

void EndRun(int exit_code) {
  CloseAllChannelsQuietly();
  throw RunEnd{exit_code};
}

}  // namespace korvante
