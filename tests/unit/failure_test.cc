// The error report's line: the failure's message and the place, four upper-case
// hexadecimal digits on each side of the colon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/failure.h"

namespace korvante {
namespace {

TEST(FailureLine, MessageAndPlace) {
  struct Case {
    Failure failure;
    Place place;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {Failure::InvalidCall, {0x2300, 0x0071}, "Funktionsaufruf unzulässig in Modul KORVANTE an Adresse 2300:0071"},
      {Failure::Overflow, {0xABCD, 0x00EF}, "Überlauf in Modul KORVANTE an Adresse ABCD:00EF"},
      {Failure::InputPastEnd, {0, 0}, "Eingabe über das Ende der Datei hinaus in Modul KORVANTE an Adresse 0000:0000"},
      {Failure::OutOfMemory, {0xFFFF, 0x1000},
       "Speicher für Zeichenfolge nicht ausreichend in Modul KORVANTE an Adresse FFFF:1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FailureLine(c.failure, c.place), c.expected);
  }
}

}  // namespace
}  // namespace korvante
