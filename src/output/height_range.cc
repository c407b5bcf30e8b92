// The run's height range and the one scale factor that maps it onto 0..255.
#include "output/output.h"

namespace korvante {

void ScanHeightRange(Channel input, HeightRange& range) {
  while (!AtEndOfFile(input, places::kScanAtEnd)) {
    const std::string_view line = ReadTextLineView(input, places::kScanRead);
    if (!line.empty() && line[0] == ';') continue;  // a whole-line comment counts as empty
    Position k = FindKeyword(line, "lwmpoint");
    if (k == 0) continue;
    // The line is used whole: a comment behind the statement is not cut off.
    Position c1 = FindText(k + 8, line, ",", places::kScanComma1);
    Position c2 = FindText(c1 + 1, line, ",", places::kScanComma2);
    const float h = ReadNumberPiece(line, c2 + 1, TextLength(line) - c2, places::kScanPiece, places::kScanNumber);
    if (h > range.MaxZ) range.MaxZ = h;
    if (h < range.MinZ) range.MinZ = h;
  }
  CloseChannel(input, places::kScanClose);
}

void ComputeZScale(HeightRange& range) {
  const double spread = static_cast<double>(range.MaxZ) - static_cast<double>(range.MinZ);
  if (spread > 0) {
    if (spread < 256) range.MaxZ = static_cast<float>(static_cast<double>(range.MinZ) + 256);
    range.ZScale = static_cast<float>(256 / (static_cast<double>(range.MaxZ) - static_cast<double>(range.MinZ)));
  } else {
    range.ZScale = 0;  // all heights equal, or no point at all
  }
}

float ScaleHeight(float h, const HeightRange& range) {
  if (ScalesToZero(range)) return 0;
  // The floor of the scaled height, held to 0..255. Held first and floored after, which
  // gives the same whole number since the bounds are whole; a held value is not
  // negative, so its floor is its whole part.
  const double v = (static_cast<double>(h) - static_cast<double>(range.MinZ)) * static_cast<double>(range.ZScale);
  if (v >= 0 && v < 255) return static_cast<float>(static_cast<int>(v));
  if (v >= 255) return 255;
  // Only a point the run never measured (an LWM3 point already in the source) can lie
  // below MinZ; its height still has to fit 0..255.
  if (v < 0) return 0;
  return static_cast<float>(v);  // not a number: it stays one
}

}  // namespace korvante
