// The colours of the preview, its shading, its legend and its digits.
#include "picture/relief.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "tile/tile.h"

namespace korvante::tiles {

namespace {

// A ramp's stops are evenly spaced over the span: positions 0, 256, ..., 1024.
constexpr int kRampEnd = 1024;

// Integer steps that cut toward `from`: from 100 to 200 at 64 of 256 gives 125. For `part` between
// 0 and `whole` the result lies between the two ends, so the cast loses nothing.
unsigned char Mix(unsigned char from, unsigned char to, int part, int whole) {
  return static_cast<unsigned char>(from + (to - from) * part / whole);
}

// Takes positions 0 to kRampEnd. Position 600 lies 88/256 of the way from stop 2 to stop 3. The
// cap at 3 is for position 1024 itself, which becomes part 256 of the last stretch and so gives
// the last stop exactly, without reading past it.
Rgb RampAt(const Ramp& ramp, int position) {
  const int stop = std::min(position / 256, 3);
  const int part = position - 256 * stop;
  const Rgb& a = ramp[static_cast<std::size_t>(stop)];
  const Rgb& b = ramp[static_cast<std::size_t>(stop) + 1];
  return {Mix(a.r, b.r, part, 256), Mix(a.g, b.g, part, 256), Mix(a.b, b.b, part, 256)};
}

// kNoHeight and kVoid are markers stored among the heights; they must stay out of spans, slopes
// and ramps.
bool IsHeight(int value) { return value != kNoHeight && value != kVoid; }

// Brighter where the ground rises toward the south-east (a slope facing the light in
// the north-west), darker where it falls; 1 on flat ground.
double Shade(const HeightGrid& grid, int x, int y, int samples_apart) {
  // Border samples lack one of the two diagonal neighbours.
  if (x == 0 || y == 0 || x + 1 == grid.width || y + 1 == grid.height) return 1;
  const int north_west = grid.At(x - 1, y - 1);
  const int south_east = grid.At(x + 1, y + 1);
  // A marker taken as a height would show as a cliff round each void or absent tile.
  if (!IsHeight(north_west) || !IsHeight(south_east)) return 1;
  // Dividing by the samples between pixels keeps a slope's shade the same in a scaled-down
  // picture: a rise of 20 gives 1.2 at one sample a pixel, and a rise of 80 gives the same at
  // four.
  return std::clamp(1 + (south_east - north_west) * 0.01 / samples_apart, 0.55, 1.45);
}

// Rounds to nearest and caps the bright side, as 200 * 1.45 would pass 255; Shade() is never
// negative, so there is no lower limit.
unsigned char Shaded(unsigned char channel, double shade) {
  return static_cast<unsigned char>(std::min(255.0, channel * shade + 0.5));
}

// Digits, the minus sign, the capitals and the point, 5 x 7, one row a byte, the leftmost pixel in
// bit 4; any other character is a blank.
constexpr std::array<std::array<unsigned char, 7>, 38> kGlyphs = {{
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
}};
constexpr int kScale = 2;                     // each glyph pixel is 2 x 2
constexpr int kAdvance = (5 + 1) * kScale;    // one blank column between glyphs

// The glyph of a character, or none for a blank.
const std::array<unsigned char, 7>* GlyphOf(char c) {
  if (c >= '0' && c <= '9') return &kGlyphs[static_cast<std::size_t>(c - '0')];
  if (c == '-') return &kGlyphs[10];
  // The indexes follow the order of kGlyphs: 'C' is 11 + 2 = 13, and a glyph put in before the
  // capitals would shift them all.
  if (c >= 'A' && c <= 'Z') return &kGlyphs[static_cast<std::size_t>(11 + c - 'A')];
  if (c == '.') return &kGlyphs[37];
  return nullptr;
}

}  // namespace

// The blank column after the last glyph is not counted: three characters take 3 * 12 - 2 = 34
// pixels.
int TextWidth(const std::string& text) { return static_cast<int>(text.size()) * kAdvance - kScale; }

// Nothing is clipped here, so the whole text must lie inside the picture. A character without a
// glyph still takes its advance, since each place comes from the index `i`.
void DrawText(const std::string& text, int left, int top, Picture& picture) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::array<unsigned char, 7>* glyph = GlyphOf(text[i]);
    if (glyph == nullptr) continue;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (!((*glyph)[static_cast<std::size_t>(row)] & (0x10 >> col))) continue;
        for (int dy = 0; dy < kScale; ++dy) {
          for (int dx = 0; dx < kScale; ++dx) {
            Paint(picture, left + static_cast<int>(i) * kAdvance + col * kScale + dx, top + row * kScale + dy,
                  kLegendInk);
          }
        }
      }
    }
  }
}

// Does not check its bounds: the caller keeps x and y inside the picture.
void Paint(Picture& picture, int x, int y, Rgb colour) {
  unsigned char* pixel = picture.At(x, y);
  pixel[0] = colour.r;
  pixel[1] = colour.g;
  pixel[2] = colour.b;
}

// Unlike Paint(), skips pixels outside the picture. `percent` runs from 0 (unchanged) to 100
// (replaced); the 50 rounds to nearest, so 100 under 201 at 50 percent gives 151.
void Blend(Picture& picture, int x, int y, Rgb colour, int percent) {
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  unsigned char* pixel = picture.At(x, y);
  const auto mix = [percent](unsigned char under, unsigned char over) {
    return static_cast<unsigned char>((under * (100 - percent) + over * percent + 50) / 100);
  };
  pixel[0] = mix(pixel[0], colour.r);
  pixel[1] = mix(pixel[1], colour.g);
  pixel[2] = mix(pixel[2], colour.b);
}

// The first height sets both ends, whatever they held before. With no height in the grid `any`
// stays false, and the ends mean nothing.
HeightSpan SpanOf(const HeightGrid& grid) {
  HeightSpan span;
  for (int value : grid.at) {
    if (!IsHeight(value)) continue;
    if (!span.any || value < span.lowest) span.lowest = value;
    if (!span.any || value > span.highest) span.highest = value;
    span.any = true;
  }
  return span;
}

Rgb RampColour(int height, const HeightSpan& span, const Ramp& ramp) {
  // Level ground has no span to divide by and takes the lowest colour.
  if (span.highest == span.lowest) return ramp[0];
  // `height` must lie within the span for the position to stay on the ramp: 700 in a span of 200
  // to 1200 gives 500 * 1024 / 1000 = 512, the middle stop.
  const long long part = static_cast<long long>(height - span.lowest) * kRampEnd;
  return RampAt(ramp, static_cast<int>(part / (span.highest - span.lowest)));
}

// Sample (x, y) becomes pixel (x, y), so the picture must be at least as large as the grid; rows
// below the grid are left for the legend. Markers are sorted out first because `span` does not
// cover them.
void DrawRelief(const HeightGrid& grid, const HeightSpan& span, Picture& picture, int samples_apart) {
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      const int value = grid.At(x, y);
      if (value == kNoHeight) {
        Paint(picture, x, y, kNoTileColour);
      } else if (value == kVoid) {
        Paint(picture, x, y, kVoidColour);
      } else {
        const Rgb base = RampColour(value, span);
        const double shade = Shade(grid, x, y, samples_apart);
        Paint(picture, x, y, {Shaded(base.r, shade), Shaded(base.g, shade), Shaded(base.b, shade)});
      }
    }
  }
}

// The strip needs kLegendHeight rows from `top` and a width that holds its texts, which are drawn
// unclipped.
void DrawLegend(const HeightSpan& span, int top, Picture& picture, const Ramp& ramp, const std::string& label,
                const std::string& unit) {
  for (int y = top; y < top + kLegendHeight; ++y) {
    for (int x = 0; x < picture.width; ++x) Paint(picture, x, y, kLegendPaper);
  }
  constexpr int kMargin = 5;
  const int left = label.empty() ? kMargin : 3 * kMargin + TextWidth(label);
  if (!label.empty()) DrawText(label, kMargin, top + kMargin, picture);
  // Without heights the strip shows at most its label.
  if (!span.any) return;
  const std::string lowest = std::to_string(span.lowest);
  const std::string highest = std::to_string(span.highest) + (unit.empty() ? "" : " " + unit);
  DrawText(lowest, left, top + kMargin, picture);
  DrawText(highest, picture.width - kMargin - TextWidth(highest), top + kMargin, picture);
  // The bar takes what the two numbers leave, two margins clear of each; when nothing is left the
  // loop below does not run.
  const int bar_left = left + TextWidth(lowest) + 2 * kMargin;
  const int bar_right = picture.width - kMargin - TextWidth(highest) - 2 * kMargin;
  for (int x = bar_left; x < bar_right; ++x) {
    // The first column gets position 0 and the last kRampEnd, so both end colours appear; in a bar
    // of 101 columns the middle one gets 50 * 1024 / 100 = 512. A bar one column wide would divide
    // by zero and takes 0.
    const int position = bar_right - 1 == bar_left ? 0 : (x - bar_left) * kRampEnd / (bar_right - 1 - bar_left);
    for (int y = top + kMargin; y < top + kMargin + 7 * kScale; ++y) Paint(picture, x, y, RampAt(ramp, position));
  }
}

// A 3 x 3 square round the point, cut at `map_height` and not at the picture's height, so that a
// point on the bottom row does not spill into the legend.
void DrawMark(int x, int y, int map_height, Picture& picture) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px >= 0 && px < picture.width && py >= 0 && py < map_height) Paint(picture, px, py, kPointColour);
    }
  }
}

// The ends may lie outside the map: the line is stepped through in full and only its pixels on the
// map are painted. Equal ends paint one pixel.
void DrawEdge(int x0, int y0, int x1, int y1, int map_height, Picture& picture, Rgb colour) {
  // Bresenham's line: every pixel that the line passes nearest, both ends included.
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    if (x0 >= 0 && x0 < picture.width && y0 >= 0 && y0 < map_height) Paint(picture, x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    // Both tests use the error from before either step, so one pass can move in x and y together.
    // From (0, 0) to (3, 1) the error starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3,
    // 1).
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

}  // namespace korvante::tiles
