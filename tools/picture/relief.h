// Drawing heights for the preview: a colour ramp from the lowest to the highest height,
// shaded by the slope as if lit from the north-west, a legend with the range in digits,
// and the marks of a source's points.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "picture/png.h"

namespace korvante::tiles {

// A grid of heights, one a pixel; kNoHeight where no tile is, kVoid (-32768) for a void.
inline constexpr int kNoHeight = -40000;
struct HeightGrid {
  int width = 0;
  int height = 0;
  std::vector<int> at;
  int At(int x, int y) const {
    return at[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// The lowest and highest valid height of a grid; `any` false when it has none.
struct HeightSpan {
  int lowest = 0;
  int highest = 0;
  bool any = false;
};
HeightSpan SpanOf(const HeightGrid& grid);

struct Rgb {
  unsigned char r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kNoTileColour{96, 96, 96};
inline constexpr Rgb kVoidColour{0, 0, 0};
inline constexpr Rgb kPointColour{255, 0, 255};
inline constexpr Rgb kLegendPaper{255, 255, 255};
inline constexpr Rgb kLegendInk{0, 0, 0};

// A colour ramp: five stops, evenly spaced from the lowest to the highest height.
using Ramp = std::array<Rgb, 5>;
// The ground: green at the lowest, through tan and brown, to white at the highest.
inline constexpr Ramp kGroundRamp = {{
    {38, 115, 57},
    {143, 186, 92},
    {232, 214, 140},
    {166, 117, 72},
    {250, 250, 250},
}};

// The ramp's colour of `height` (unshaded); the lowest colour for every height when the
// span is flat.
Rgb RampColour(int height, const HeightSpan& span, const Ramp& ramp = kGroundRamp);

// Rows 0 .. grid.height - 1 of `picture`: every height in its ramp colour, shaded by the
// slope between neighbouring pixels, which lie `samples_apart` samples apart.
void DrawRelief(const HeightGrid& grid, const HeightSpan& span, Picture& picture, int samples_apart = 1);

// The legend strip below the map, kLegendHeight rows from row `top`: the lowest height
// in digits, the colour bar, the highest height; `label` (if any) ahead of them and
// `unit` (if any) behind.
inline constexpr int kLegendHeight = 24;
void DrawLegend(const HeightSpan& span, int top, Picture& picture, const Ramp& ramp = kGroundRamp,
                const std::string& label = "", const std::string& unit = "");

// A point's mark (3 x 3 pixels, cut at the map's edge) and a polygon's edge (one pixel
// wide), both in kPointColour unless told, within rows 0 .. map_height - 1.
void DrawMark(int x, int y, int map_height, Picture& picture);
void DrawEdge(int x0, int y0, int x1, int y1, int map_height, Picture& picture, Rgb colour = kPointColour);

// Digits, "-", ".", capitals and blanks in kLegendInk, 14 pixels high, from (left, top);
// TextWidth is the width the text takes.
void DrawText(const std::string& text, int left, int top, Picture& picture);
int TextWidth(const std::string& text);

void Paint(Picture& picture, int x, int y, Rgb colour);
// Mixes `colour` into the pixel, `percent` of it over what is there; nothing outside.
void Blend(Picture& picture, int x, int y, Rgb colour, int percent);

}  // namespace korvante::tiles
