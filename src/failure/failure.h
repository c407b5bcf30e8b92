// The kinds of failure and their messages, and the end of a run: the value that every
// end of a run carries to the one place that reports it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "failure/places.h"

namespace korvante {

enum class Failure {
  None,
  InvalidCall,     // a negative length or a position below 1 given to a text operation
  Overflow,        // a number too large to be held
  InputPastEnd,    // a line read when none is left
  FileNotFound,
  PathNotFound,
  BadFileName,
  FileAlreadyOpen,
  DiskFull,
  AccessDenied,
  PathFileAccess,  // any other failure to reach a path or a file
  DriveNotReady,
  DeviceError,
  TooManyFiles,
  OutOfMemory,
};

// A failure's message in the error report, copied exactly.
inline constexpr std::array<std::string_view, 15> kFailureMessages = {
    "",
    "Funktionsaufruf unzulässig",
    "Überlauf",
    "Eingabe über das Ende der Datei hinaus",
    "Datei nicht gefunden",
    "Pfad nicht gefunden",
    "Dateiname falsch",
    "Datei bereits geöffnet",
    "Diskette/Festplatte voll",
    "Zugriff verweigert",
    "Pfad/Datei-Zugriffsfehler",
    "Diskette nicht bereit",
    "Geräte-E/A-Fehler",
    "Zu viele Dateien",
    "Speicher für Zeichenfolge nicht ausreichend",
};
static_assert(kFailureMessages.size() == static_cast<std::size_t>(Failure::OutOfMemory) + 1,
              "every failure kind has exactly one message");

constexpr std::string_view FailureMessage(Failure failure) {
  return kFailureMessages[static_cast<std::size_t>(failure)];
}

// The error report's line: "<message> in Modul KORVANTE an Adresse SSSS:OOOO".
std::string FailureLine(Failure failure, Place place);
// The words between the message and the place in that line.
inline constexpr std::string_view kReportPlaceWords = " in Modul KORVANTE an Adresse ";
// The place as the line shows it, "SSSS:OOOO", made without taking memory.
struct PlaceText {
  char digits[9];
  std::string_view View() const { return {digits, sizeof digits}; }
};
PlaceText PlaceTextOf(Place place);

// Keeps a little memory for the end of a run and its report, which a lack of memory
// needs too; false when even that cannot be had. Every end of a run lets it go first, and
// so does an allocation that fails and throws.
bool KeepReportRoom();
void ReleaseReportRoom();

// The room kept while it lives and let go at its end, however the scope ends.
class ReportRoom {
 public:
  ReportRoom();
  ~ReportRoom();
  ReportRoom(const ReportRoom&) = delete;
  ReportRoom& operator=(const ReportRoom&) = delete;
  // False when not even the room could be had: a run then reports a lack of memory.
  bool Kept() const { return kept_; }

 private:
  bool kept_;
};

inline constexpr int kExitNormal = 0;
inline constexpr int kExitMissingData = 1;  // a neighbour tile missing, no output name free
inline constexpr int kExitErrorReport = 255;

// How a run ended: a failure at its place, which the error report then shows, or no
// failure and the exit code. Every end of a run unwinds as this exception to the one
// place that catches it (RunToEnd, in io), where the files are closed.
struct RunEnd {
  Failure failure = Failure::None;
  Place place{};
  int exit_code = kExitNormal;
};

// Ends the run with the error report for `failure` at `place` (exit code 255).
[[noreturn]] void FatalError(Failure failure, Place place);

// Ends the run with `exit_code` and no report.
[[noreturn]] void StopRun(int exit_code);

}  // namespace korvante
