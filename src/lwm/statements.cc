// The statements of an LWM source that the passes recognise: the file header, the
// drawing-area statement, the LWM2 polygon header and the point statement. Keywords are
// found in the lower-case form; the positions found are used on the text as read.
#include "lwm/lwm.h"

namespace korvante {

StatementKind ClassifyStatement(std::string_view text) {
  if (FindKeyword(text, "lwmfileheader") > 0) return StatementKind::FileHeader;
  if (FindKeyword(text, "lwmdataareadrawpolygons") > 0) return StatementKind::DrawPolygons;
  if (FindKeyword(text, "lwmpoly2") > 0) return StatementKind::PolygonHeader;
  return StatementKind::Other;
}

Text RewriteFileHeader(std::string_view text) {
  Position p = FindText(text, "513");
  if (p == 0) return Text(text);
  Position length = TextLength(text);
  return LeftPart(text, p - 1, places::kHeaderLeft) + "768" +
         MidPart(text, p + 3, length - p - 2, places::kHeaderRest);
}

void ParseDrawPolygons(std::string_view text, DrawArea& area) {
  Position k = FindKeyword(text, "lwmdataareadrawpolygons");
  Position length = TextLength(text);
  // Each search starts two places behind the comma before it, so a comma right behind
  // another one is not seen: the fourth and fifth fields are Xarea and Yarea.
  Position c = FindText(k + 25, text, ",", places::kAreaComma1);
  c = FindText(c + 2, text, ",", places::kAreaComma2);
  Position a = FindText(c + 2, text, ",", places::kAreaComma3);
  Position b = FindText(a + 2, text, ",", places::kAreaComma4);
  Position last = FindText(b + 2, text, ",", places::kAreaComma5);
  if (a == 0) return;
  area.Xarea = ReadNumberPiece(text, a + 1, b - a, places::kAreaXPiece, places::kAreaXNumber);
  area.Yarea = last > 0 ? ReadNumberPiece(text, b + 1, last - b, places::kAreaYPiece, places::kAreaYNumber)
                        : ReadNumberPiece(text, b + 1, length - b, places::kAreaYPiece, places::kAreaYNumber);
}

void ParseHeaderWith(std::string_view text, std::string_view keyword,
                     std::string_view ex_keyword, const HeaderPlaces& where,
                     PolygonHeader& header) {
  Position k = FindKeyword(text, keyword);
  bool ex_form = FindKeyword(text, ex_keyword) > 0;
  // A search behind a comma that was not found starts again at position 1.
  Position c1 = FindText(k + 9, text, ",", where.comma1);
  Position c2 = FindText(c1 + 1, text, ",", where.comma2);
  Position c3 = FindText(c2 + 1, text, ",", where.comma3);
  header.Poly3Header = LeftPart(text, k - 1, where.left) + "LWMPoly3" +
                       MidPart(text, k + 8, c3 - k - 8, where.rest);
  // The count starts at the second character behind the whole keyword: the first is
  // the separator.
  header.PointCount = ex_form ? ReadNumberPiece(text, k + 11, c1 - k - 11, where.count_piece, where.count_number)
                              : ReadNumberPiece(text, k + 9, c1 - k - 9, where.count_piece, where.count_number);
}

void ParsePolygonHeader(std::string_view text, PolygonHeader& header) {
  static constexpr HeaderPlaces kWhere{places::kPolyComma1, places::kPolyComma2,
                                       places::kPolyComma3, places::kPolyLeft,
                                       places::kPolyRest,   places::kPolyCountPiece,
                                       places::kPolyCountNumber};
  ParseHeaderWith(text, "lwmpoly2", "lwmpoly2ex", kWhere, header);
}

bool ParseIfPointStatement(std::string_view text, PointXY& point) {
  const Position k = FindKeyword(text, "lwmpoint");
  if (k == 0) return false;
  const Position length = TextLength(text);
  // X starts at the second character behind the keyword: the first is passed over,
  // whatever it is (the "3" of an LWMPoint3).
  const Position c = FindText(k + 8, text, ",", places::kPointComma);
  point.Xp = ReadNumberPiece(text, k + 9, c - k - 9, places::kPointXPiece, places::kPointXNumber);
  point.Yp = ReadNumberPiece(text, c + 1, length - c, places::kPointYPiece, places::kPointYNumber);
  return true;
}

}  // namespace korvante
