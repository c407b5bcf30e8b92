// The kinds of failure that end a run through the error report, and their messages.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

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

}  // namespace korvante
