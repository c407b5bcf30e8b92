// The end of a run as a value, and the words of the error report's line.
#include "failure/failure.h"

#include <cstdint>

namespace korvante {
namespace {

std::string Hex4(std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return out;
}

}  // namespace

std::string FailureLine(Failure failure, Place place) {
  return std::string(FailureMessage(failure)) + " in Modul KORVANTE an Adresse " + Hex4(place.segment) +
         ":" + Hex4(place.offset);
}

void FatalError(Failure failure, Place place) { throw RunEnd{failure, place, kExitErrorReport}; }

void StopRun(int exit_code) { throw RunEnd{Failure::None, Place{}, exit_code}; }

}  // namespace korvante
