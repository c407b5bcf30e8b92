// The end of a run as a value, and the words of the error report's line.
#include "failure/failure.h"

#include <cstdint>

namespace korvante {
namespace {

void PutHex4(char* out, std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
}

}  // namespace

PlaceText PlaceTextOf(Place place) {
  PlaceText text;
  PutHex4(text.digits, place.segment);
  text.digits[4] = ':';
  PutHex4(text.digits + 5, place.offset);
  return text;
}

std::string FailureLine(Failure failure, Place place) {
  std::string line(FailureMessage(failure));
  line += kReportPlaceWords;
  line += PlaceTextOf(place).View();
  return line;
}

void FatalError(Failure failure, Place place) {
  ReleaseReportRoom();
  throw RunEnd{failure, place, kExitErrorReport};
}

void StopRun(int exit_code) {
  ReleaseReportRoom();
  throw RunEnd{Failure::None, Place{}, exit_code};
}

}  // namespace korvante
