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

// A failure's message in the error report, copied exactly, and what it means for the
// source or tile being read, in the words the tile tool adds behind the report's line.
struct FailureText {
  std::string_view message;
  std::string_view meaning;
};

inline constexpr std::array<FailureText, 15> kFailureTexts = {{
    {"", ""},
    {"Funktionsaufruf unzulässig", "a statement that the program cannot cut into pieces"},
    {"Überlauf", "a number too large for the program"},
    {"Eingabe über das Ende der Datei hinaus",
     "the file ends inside a polygon: fewer points than its header announces"},
    {"Datei nicht gefunden", "no such file"},
    {"Pfad nicht gefunden", "no such directory"},
    {"Dateiname falsch", "not a valid file name"},
    {"Datei bereits geöffnet", "the file is already open"},
    {"Diskette/Festplatte voll", "the disk is full"},
    {"Zugriff verweigert", "access refused"},
    {"Pfad/Datei-Zugriffsfehler", "the path or file cannot be reached, or is a directory"},
    {"Diskette nicht bereit", "the drive is not ready"},
    {"Geräte-E/A-Fehler", "a device error while reading"},
    {"Zu viele Dateien", "too many open files"},
    {"Speicher für Zeichenfolge nicht ausreichend", "out of memory"},
}};
static_assert(kFailureTexts.size() == static_cast<std::size_t>(Failure::OutOfMemory) + 1,
              "every failure kind has exactly one row");

constexpr std::string_view FailureMessage(Failure failure) {
  return kFailureTexts[static_cast<std::size_t>(failure)].message;
}
constexpr std::string_view FailureMeaning(Failure failure) {
  return kFailureTexts[static_cast<std::size_t>(failure)].meaning;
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

inline constexpr int kExitNormal = 0;
inline constexpr int kExitMissingData = 1;  // a neighbour tile missing, no output name free
inline constexpr int kExitErrorReport = 255;

// How a run ended: a failure at its place, which the error report then shows, or no
// failure and the exit code. Every end of a run unwinds as this exception to the one
// place that reports it; files are closed there.
struct RunEnd {
  Failure failure = Failure::None;
  Place place{};
  int exit_code = kExitNormal;
};

// Ends the run with the error report for `failure` at `place` (exit code 255).
[[noreturn]] void FatalError(Failure failure, Place place);

// Ends the run with `exit_code` and no report.
[[noreturn]] void EndRun(int exit_code);

}  // namespace korvante
