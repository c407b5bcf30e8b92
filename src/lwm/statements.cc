// The statements of an LWM source that the passes recognise: the file header, the
// drawing-area statement, the LWM2 polygon header and the point statement. Keywords are
// found in the lower-case form; the positions found are used on the text as read.
#include "lwm/point_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace korvante {

namespace {

using usual::FirstClear;
using usual::KeptDigits;
using usual::kUsualMax;
using usual::Load8;
using usual::WholeOfDigits;

}  // namespace

// --- the usual polygon header ---------------------------------------------------

bool KeywordAt(std::string_view text, std::size_t at, std::string_view keyword) {
  if (text.size() - at < keyword.size()) return false;
  std::size_t i = 0;
  // Eight bytes a step: a byte of the text is set to lower case where the keyword's is a
  // letter, for only a capital comes to a small letter so; any other is compared as it is.
  for (; i + 8 <= keyword.size(); i += 8) {
    const std::uint64_t word = Load8(keyword.data() + i);
    const std::uint64_t letters = ((word + usual::kEveryByte * 0x1F) & ~(word + usual::kEveryByte * 0x05) &
                                   usual::kEveryByte * 0x80) >> 2;
    if ((Load8(text.data() + at + i) | letters) != word) return false;
  }
  for (; i < keyword.size(); ++i) {
    const char c = text[at + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != keyword[i]) return false;
  }
  return true;
}

namespace {

// Not 0 where a byte of `word` is 0.
std::uint64_t ZeroBytes(std::uint64_t word) {
  return (word - usual::kEveryByte) & ~word & usual::kEveryByte * 0x80;
}

}  // namespace

std::size_t UsualHeaderKeyword(std::string_view text, std::string_view keyword) {
  // The first byte that is no blank, eight a step where the text has them.
  std::size_t k = 0;
  while (k + 8 <= text.size() && Load8(text.data() + k) == usual::kEveryByte * ' ') k += 8;
  while (k < text.size() && text[k] == ' ') ++k;
  if (k == text.size() || !KeywordAt(text, k, keyword)) return std::string_view::npos;
  // Only an "l" or an "L" comes to "l" once 0x20 is set in it.
  const auto has_l = [](std::uint64_t word) {
    return ZeroBytes((word | usual::kEveryByte * 0x20) ^ (usual::kEveryByte * 'l')) != 0;
  };
  std::size_t i = k + keyword.size();
  for (; i + 8 <= text.size(); i += 8)
    if (has_l(Load8(text.data() + i))) return std::string_view::npos;
  if (i < text.size() && text.size() >= 8) {
    // The last eight bytes, with blanks for the 1 to 7 of them that lie before `i`.
    const unsigned before = static_cast<unsigned>(8 - (text.size() - i));
    const std::uint64_t from_i = ~std::uint64_t{0} << (8 * before);
    const std::uint64_t word = Load8(text.data() + text.size() - 8);
    return has_l((word & from_i) | (usual::kEveryByte * ' ' & ~from_i)) ? std::string_view::npos : k;
  }
  for (; i < text.size(); ++i)
    if ((text[i] | 0x20) == 'l') return std::string_view::npos;
  return k;
}

bool ReadUsualPoint(PaddedLine text, int count, float* values, DigitText* texts) {
  if (text.size() < 17 || text.size() > kUsualMax) return false;
  DigitText unasked[3];
  // The masks also cover what stands behind the statement: the fields end at the
  // statement's end in any case.
  return usual::ReadFields<true>(text.data(), static_cast<unsigned>(text.size()),
                                 KindsOf<kUsualMax, true>(text.data()), count, values,
                                 texts != nullptr ? texts : unasked);
}

bool ReadWrittenPointTexts(PaddedLine text, float& height, DigitText* texts) {
  const char* const p = text.data();
  const auto n = static_cast<unsigned>(text.size());
  usual::WrittenFields fields;
  if (n < 18 || n > kUsualMax || !usual::ReadWrittenFields(p, n, fields) || fields.end != n) return false;
  constexpr unsigned kX = 18;
  height = static_cast<float>(WholeOfDigits(Load8(p + fields.h), n - fields.h));
  texts[0] = KeptDigits(Load8(p + kX), fields.x_end - kX + 1);
  texts[1] = KeptDigits(Load8(p + fields.x_end + 4), fields.y_end - fields.x_end - 4 + 1);
  return true;
}

bool ReadWrittenPoint(PaddedLine text, float* values, DigitText* texts) {
  if (!ReadWrittenPointTexts(text, values[2], texts)) return false;
  values[0] = static_cast<float>(
      WholeOfDigits(DigitTextMaker::Word(texts[0]), static_cast<unsigned>(texts[0].length() - 1)));
  values[1] = static_cast<float>(
      WholeOfDigits(DigitTextMaker::Word(texts[1]), static_cast<unsigned>(texts[1].length() - 1)));
  return true;
}

Text KeptText(DigitText kept) {
  Text text(kept.length(), ' ');
  char digits[8];
  kept.PutDigits(digits);
  if (!text.empty()) std::memcpy(text.data() + 1, digits, text.size() - 1);
  return text;
}

StatementKind ClassifyStatement(std::string_view text) {
  if (UsualHeaderKeyword(text, "lwmpoly2") != std::string_view::npos) return StatementKind::PolygonHeader;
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

bool ReadUsualHeader(std::string_view text, std::string_view keyword, std::string_view ex_keyword,
                     const HeaderPlaces& where, PolygonHeader& header) {
  const std::size_t k = UsualHeaderKeyword(text, keyword);
  if (k == std::string_view::npos) return false;
  // The count starts at the second character behind the whole keyword: the first is
  // the separator. A comma right behind "lwmpoly2" is not one of the three.
  const std::size_t count_from = k + (KeywordAt(text, k, ex_keyword) ? ex_keyword.size() : keyword.size()) + 1;
  const std::size_t c1 = text.find(',', k + keyword.size() + 1);
  if (c1 == std::string_view::npos || c1 < count_from) return false;
  const std::size_t c2 = text.find(',', c1 + 1);
  const std::size_t c3 = c2 == std::string_view::npos ? c2 : text.find(',', c2 + 1);
  if (c3 == std::string_view::npos) return false;
  // Put together in place: the string keeps its room from one header to the next.
  const std::size_t rest = c3 - k - 8;
  Text& out = header.Poly3Header;
  out.resize(k + 8 + rest);
  std::memcpy(out.data(), text.data(), k);
  std::memcpy(out.data() + k, "LWMPoly3", 8);
  std::memcpy(out.data() + k + 8, text.data() + k + 8, rest);
  header.PointCount = ReadNumberPiece(text, static_cast<Position>(count_from) + 1,
                                      static_cast<Position>(c1 - count_from), where.count_piece, where.count_number);
  return true;
}

void ParseHeaderByRule(std::string_view text, std::string_view keyword,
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

void ParseHeaderWith(std::string_view text, std::string_view keyword,
                     std::string_view ex_keyword, const HeaderPlaces& where,
                     PolygonHeader& header) {
  if (!ReadUsualHeader(text, keyword, ex_keyword, where, header))
    ParseHeaderByRule(text, keyword, ex_keyword, where, header);
}

void ParsePolygonHeader(std::string_view text, PolygonHeader& header) {
  static constexpr HeaderPlaces kWhere{places::kPolyComma1, places::kPolyComma2,
                                       places::kPolyComma3, places::kPolyLeft,
                                       places::kPolyRest,   places::kPolyCountPiece,
                                       places::kPolyCountNumber};
  ParseHeaderWith(text, "lwmpoly2", "lwmpoly2ex", kWhere, header);
}

bool ParseIfPointByRule(std::string_view text, PointXY& point) {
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

bool ParseIfPointStatement(PaddedLine text, PointXY& point) {
  DigitText texts[2];
  return ParseIfPointStatement(text, point, texts);
}

bool ParseIfPointStatement(PaddedLine text, PointXY& point, DigitText (&texts)[2]) {
  if (float xy[2]; ReadUsualPoint(text, 2, xy, texts)) {
    point = {xy[0], xy[1]};
    return true;
  }
  texts[0] = texts[1] = DigitText{};
  return ParseIfPointByRule(StatementPart(text), point);
}

bool ParseIfPoint3ByRule(std::string_view text, PointXYH& point) {
  const Position k = FindKeyword(text, "lwmpoint");
  if (k == 0) return false;
  const Position c1 = FindText(k + 8, text, ",", places::kFinalPointComma1);
  const Position c2 = FindText(c1 + 1, text, ",", places::kFinalPointComma2);
  point.Xp = ReadNumberPiece(text, k + 9, c1 - k - 9, places::kFinalPointXPiece, places::kFinalPointXNumber);
  point.Yp = ReadNumberPiece(text, c1 + 1, c2 - c1, places::kFinalPointYPiece, places::kFinalPointYNumber);
  point.height = ReadNumberPiece(text, c2 + 1, TextLength(text) - c2, places::kFinalPointHPiece,
                                 places::kFinalPointHNumber);
  return true;
}

bool ParseIfPoint3Statement(PaddedLine text, PointXYH& point, DigitText (&texts)[2]) {
  DigitText all[3];
  if (float xyh[3]; ReadUsualPoint(text, 3, xyh, all)) {
    point = {xyh[0], xyh[1], xyh[2]};
    texts[0] = all[0];
    texts[1] = all[1];
    return true;
  }
  texts[0] = texts[1] = DigitText{};
  return ParseIfPoint3ByRule(StatementPart(text), point);
}

}  // namespace korvante
