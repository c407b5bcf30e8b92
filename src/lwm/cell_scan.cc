// The cell scan: which cell of the world grid the source describes, and where its
// north-west corner lies.
#include "lwm/lwm.h"

namespace korvante {

void ComputeCellOrigin(CellOrigin& cell) {
  // Columns count from 180 W and rows from 90 N; each value is worked out wide and
  // stored as a single once.
  cell.XGeo1 = static_cast<float>(static_cast<double>(cell.XCell1) * kCellWidth - 180.0);
  cell.YGeo1 = static_cast<float>(90.0 - static_cast<double>(cell.YCell1) * kCellHeight);
  cell.Xoffs = static_cast<float>(static_cast<double>(cell.XGeo1) - Floor(static_cast<double>(cell.XGeo1)));
  cell.Yoffs = static_cast<float>(1.0 - (static_cast<double>(cell.YGeo1) - Floor(static_cast<double>(cell.YGeo1))));
}

void ScanCellId(CellOrigin& cell, Channel source) {
  Position c1 = 0;
  while (c1 == 0 && !AtEndOfFile(source, places::kCellAtEnd)) {
    const std::string_view line = ReadTextLineView(source, places::kCellRead);
    Position p = FindKeyword(line, "lwmcellid");
    if (p == 0) continue;
    // The eight characters right behind the keyword are passed over.
    c1 = FindText(p + 17, line, ",", places::kCellFirstComma);
    if (c1 == 0) continue;
    Position c2 = FindText(c1 + 1, line, ",", places::kCellSecondComma);
    if (c2 == 0) break;  // the first statement with a comma decides, even an unusable one
    cell.XCell1 = ReadNumberPiece(line, c1 + 1, c2 - c1, places::kCellColumnPiece, places::kCellColumnNumber);
    // Only five characters of the row are read.
    cell.YCell1 = ReadNumberPiece(line, c2 + 1, 5, places::kCellRowPiece, places::kCellRowNumber);
    ComputeCellOrigin(cell);
  }
  CloseChannel(source, places::kCellClose);
}

}  // namespace korvante
