// Where in the program a failure arose: the value that the error report shows as
// "SSSS:OOOO". Every place that can fail has its own value, listed here so that no two
// places share one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvante {

// Gives each spot where a run can fail a fixed pair of 16-bit numbers and proves while compiling
// that the listed pairs differ. Code that may fail takes one of these constants along as a
// `Place`; FatalError puts it into the RunEnd it throws, and PlaceTextOf turns it into the digits
// of the report. The value is thus the only trace of which call failed, and changing one changes
// what the report shows. A new constant has to be entered in `kAll` as well, since the check at
// the end looks only there.
struct Place {
  // Printed first, as exactly four upper-case hex digits, which is all that 16 bits can need;
  // PlaceText's nine characters rely on that width. The constants below use one segment for each
  // group.
  std::uint16_t segment;
  // Printed after the colon with its leading zeros, so 0x0010 shows as "0010". It need only be
  // unique within its segment: 0x0010 occurs in many groups.
  std::uint16_t offset;
  // Compares both members, so 4200:0010 and 4300:0010 are different places. It has to be constexpr
  // because AllDistinct calls it while compiling.
  friend constexpr bool operator==(const Place&, const Place&) = default;
};

namespace places {
// run control
inline constexpr Place kReopenSource{0x1000, 0x0010};
inline constexpr Place kOpenTempForFinal{0x1000, 0x0020};
inline constexpr Place kHoldFolder{0x1000, 0x0030};
inline constexpr Place kCreateOutput{0x1000, 0x0040};
inline constexpr Place kHoldInTheWay{0x1000, 0x0050};
// line reader
inline constexpr Place kReaderRead{0x2100, 0x0010};
inline constexpr Place kReaderCommentCopy{0x2100, 0x0020};
inline constexpr Place kReaderFlush{0x2100, 0x0050};
// cell scan
inline constexpr Place kCellAtEnd{0x2200, 0x0010};
inline constexpr Place kCellRead{0x2200, 0x0020};
inline constexpr Place kCellFirstComma{0x2200, 0x0030};
inline constexpr Place kCellSecondComma{0x2200, 0x0040};
inline constexpr Place kCellColumnPiece{0x2200, 0x0050};
inline constexpr Place kCellColumnNumber{0x2200, 0x0060};
inline constexpr Place kCellRowPiece{0x2200, 0x0070};
inline constexpr Place kCellRowNumber{0x2200, 0x0080};
inline constexpr Place kCellClose{0x2200, 0x0090};
// statements
inline constexpr Place kHeaderLeft{0x2300, 0x0010};
inline constexpr Place kHeaderRest{0x2300, 0x0020};
inline constexpr Place kAreaComma1{0x2300, 0x0030};
inline constexpr Place kAreaComma2{0x2300, 0x0031};
inline constexpr Place kAreaComma3{0x2300, 0x0032};
inline constexpr Place kAreaComma4{0x2300, 0x0033};
inline constexpr Place kAreaComma5{0x2300, 0x0034};
inline constexpr Place kAreaXPiece{0x2300, 0x0040};
inline constexpr Place kAreaXNumber{0x2300, 0x0041};
inline constexpr Place kAreaYPiece{0x2300, 0x0050};
inline constexpr Place kAreaYNumber{0x2300, 0x0051};
inline constexpr Place kPolyComma1{0x2300, 0x0060};
inline constexpr Place kPolyComma2{0x2300, 0x0061};
inline constexpr Place kPolyComma3{0x2300, 0x0062};
inline constexpr Place kPolyLeft{0x2300, 0x0070};
inline constexpr Place kPolyRest{0x2300, 0x0071};
inline constexpr Place kPolyCountPiece{0x2300, 0x0080};
inline constexpr Place kPolyCountNumber{0x2300, 0x0081};
inline constexpr Place kPointComma{0x2300, 0x0090};
inline constexpr Place kPointXPiece{0x2300, 0x00A0};
inline constexpr Place kPointXNumber{0x2300, 0x00A1};
inline constexpr Place kPointYPiece{0x2300, 0x00B0};
inline constexpr Place kPointYNumber{0x2300, 0x00B1};
// tiles
inline constexpr Place kTileAnswerTail{0x3200, 0x0010};
// OpenTiles hands these four over in the order DEM1 to DEM4, and OpenTileFiles picks by the same
// index, so the last digit tells which tile failed to open: 3200:0023 is DEM3.
inline constexpr Place kTileOpen1{0x3200, 0x0021};
inline constexpr Place kTileOpen2{0x3200, 0x0022};
inline constexpr Place kTileOpen3{0x3200, 0x0023};
inline constexpr Place kTileOpen4{0x3200, 0x0024};
// SampleHeight passes this down to ReadTileBytes. It reaches a report only when the block could
// not be had and the sample's own two-byte read fails too; a failed block read alone ends nothing.
inline constexpr Place kSampleRead{0x3300, 0x0010};
// first pass
inline constexpr Place kFirstCreateTemp{0x4100, 0x0010};
inline constexpr Place kFirstAtEnd{0x4100, 0x0020};
inline constexpr Place kFirstWrite{0x4100, 0x0030};
inline constexpr Place kFirstClose{0x4100, 0x0040};
// height range
inline constexpr Place kScanAtEnd{0x4200, 0x0010};
inline constexpr Place kScanRead{0x4200, 0x0020};
inline constexpr Place kScanComma1{0x4200, 0x0030};
inline constexpr Place kScanComma2{0x4200, 0x0031};
inline constexpr Place kScanPiece{0x4200, 0x0040};
inline constexpr Place kScanNumber{0x4200, 0x0041};
inline constexpr Place kScanClose{0x4200, 0x0050};
// final pass
inline constexpr Place kFinalAtEnd{0x4300, 0x0010};
inline constexpr Place kFinalPolyComma1{0x4300, 0x0020};
inline constexpr Place kFinalPolyComma2{0x4300, 0x0021};
inline constexpr Place kFinalPolyComma3{0x4300, 0x0022};
inline constexpr Place kFinalPolyLeft{0x4300, 0x0030};
inline constexpr Place kFinalPolyRest{0x4300, 0x0031};
inline constexpr Place kFinalCountPiece{0x4300, 0x0040};
inline constexpr Place kFinalCountNumber{0x4300, 0x0041};
inline constexpr Place kFinalPointComma1{0x4300, 0x0050};
inline constexpr Place kFinalPointComma2{0x4300, 0x0051};
inline constexpr Place kFinalPointXPiece{0x4300, 0x0060};
inline constexpr Place kFinalPointXNumber{0x4300, 0x0061};
inline constexpr Place kFinalPointYPiece{0x4300, 0x0070};
inline constexpr Place kFinalPointYNumber{0x4300, 0x0071};
inline constexpr Place kFinalPointHPiece{0x4300, 0x0080};
inline constexpr Place kFinalPointHNumber{0x4300, 0x0081};
inline constexpr Place kFinalWrite{0x4300, 0x0090};
inline constexpr Place kFinalClose{0x4300, 0x00A0};
// text rules used without a place of their own (tests, tools)
inline constexpr Place kUnplaced{0x5000, 0x0000};
// the console
inline constexpr Place kConsoleInput{0x5100, 0x0010};
// the ends of a run
inline constexpr Place kOutOfMemory{0x5200, 0x0020};

// The array's length is deduced from the entries, so adding a place needs no count to be changed.
// The order has no effect on the check, but entering a constant twice makes it fail just as a
// shared value does.
inline constexpr std::array kAll = {
    kReopenSource, kOpenTempForFinal, kHoldFolder, kCreateOutput, kHoldInTheWay,
    kReaderRead, kReaderCommentCopy,
    kReaderFlush, kCellAtEnd, kCellRead, kCellFirstComma,
    kCellSecondComma, kCellColumnPiece, kCellColumnNumber, kCellRowPiece, kCellRowNumber,
    kCellClose, kHeaderLeft, kHeaderRest, kAreaComma1, kAreaComma2, kAreaComma3,
    kAreaComma4, kAreaComma5, kAreaXPiece, kAreaXNumber, kAreaYPiece, kAreaYNumber,
    kPolyComma1, kPolyComma2, kPolyComma3, kPolyLeft, kPolyRest, kPolyCountPiece,
    kPolyCountNumber, kPointComma, kPointXPiece, kPointXNumber, kPointYPiece,
    kPointYNumber, kTileAnswerTail, kTileOpen1, kTileOpen2, kTileOpen3, kTileOpen4,
    kSampleRead, kFirstCreateTemp, kFirstAtEnd, kFirstWrite, kFirstClose, kScanAtEnd,
    kScanRead, kScanComma1, kScanComma2, kScanPiece, kScanNumber, kScanClose,
    kFinalAtEnd, kFinalPolyComma1, kFinalPolyComma2, kFinalPolyComma3, kFinalPolyLeft,
    kFinalPolyRest, kFinalCountPiece, kFinalCountNumber, kFinalPointComma1,
    kFinalPointComma2, kFinalPointXPiece, kFinalPointXNumber, kFinalPointYPiece,
    kFinalPointYNumber, kFinalPointHPiece, kFinalPointHNumber, kFinalWrite, kFinalClose,
    kUnplaced, kConsoleInput, kOutOfMemory,
};

// Being constexpr, it can run inside the static_assert below and costs a run nothing.
constexpr bool AllDistinct() {
  // The inner loop starts one past `i`, so each pair is compared once and no entry meets itself;
  // for the last entry it has nothing left to compare.
  for (std::size_t i = 0; i < kAll.size(); ++i)
    for (std::size_t j = i + 1; j < kAll.size(); ++j)
      if (kAll[i] == kAll[j]) return false;
  return true;
}
// A clash stops the build: were kTileOpen2 given offset 0x0021, it would equal kTileOpen1 and this
// would fail.
static_assert(AllDistinct(), "two places in the program share one value");
}  // namespace places

}  // namespace korvante
