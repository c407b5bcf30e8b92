// preview --cell: the cell of one source and a small margin, enlarged: the ground, the
// drawing areas' grid, the polygons filled, and their points at the samples korvante
// reads, coloured by the height read there.
#include "picture/cell_preview.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/tool.h"
#include "picture/relief.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

namespace {

constexpr int kMargin = 12;             // samples shown around the cell
constexpr int kAreas = 32;              // drawing areas to a cell side

// The points' heights: dark purple (lowest) through pink and orange to yellow
// (highest), apart from the ground's greens and browns and the water's blue.
constexpr Ramp kPointRamp = {{
    {40, 10, 130},
    {126, 3, 168},
    {204, 71, 120},
    {248, 149, 64},
    {240, 249, 33},
}};
constexpr Rgb kWater{40, 110, 230};
constexpr Rgb kPolygonEdge{255, 255, 255};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// A point at its sample, in samples east and south of DEM1's north-west corner.
struct Mark {
  int x = 0;
  int y = 0;
  TileCorner tile;
  int row = 0;
  int column = 0;
  int height = 0;
  bool shown = false;  // its tile is among those drawn
};

// The part of the ground drawn: samples x0 .. x0 + width - 1, y0 .. y0 + height - 1.
struct Window {
  int x0 = 0;
  int y0 = 0;
  int width = 0;
  int height = 0;
};

// The ground of the window from the tiles that overlap it; each shown mark takes the
// height of its own sample in its own tile.
HeightGrid ReadGround(const std::vector<PlacedTile>& tiles, const Window& window,
                      std::vector<std::vector<Mark>>& polygons) {
  HeightGrid grid;
  grid.width = window.width;
  grid.height = window.height;
  grid.at.assign(static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height), kNoHeight);
  std::vector<int> row(kTileSide);
  for (const PlacedTile& tile : tiles) {
    const bool overlaps = tile.x0 < window.x0 + window.width && tile.x0 + kTileSide > window.x0 &&
                          tile.y0 < window.y0 + window.height && tile.y0 + kTileSide > window.y0;
    if (!overlaps) continue;
    InputFile input(tile.path);
    RefuseWrongSize(input, tile.path);
    for (int r = 0; r < kTileSide; ++r) {
      ReadTileRow(input, row.data());
      for (std::vector<Mark>& marks : polygons) {
        for (Mark& mark : marks) {
          if (mark.tile == tile.corner && mark.row == r) {
            mark.height = row[static_cast<std::size_t>(mark.column)];
            mark.shown = true;
          }
        }
      }
      const int y = tile.y0 + r - window.y0;
      if (y < 0 || y >= window.height) continue;
      for (int c = 0; c < kTileSide; ++c) {
        const int x = tile.x0 + c - window.x0;
        if (x >= 0 && x < window.width) grid.at[static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width) +
                                                static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(c)];
      }
    }
  }
  return grid;
}

// The ground, one square of `scale` pixels a sample, a little paler so that the
// polygons stand out.
void DrawGround(const HeightGrid& grid, const HeightSpan& span, int scale, Picture& picture) {
  Picture ground(grid.width, grid.height);
  DrawRelief(grid, span, ground);
  for (int y = 0; y < grid.height * scale; ++y) {
    for (int x = 0; x < grid.width * scale; ++x) {
      const unsigned char* from = ground.At(x / scale, y / scale);
      Paint(picture, x, y, {from[0], from[1], from[2]});
      Blend(picture, x, y, kWhite, 35);
    }
  }
}

// Where korvante's sampling puts the cell in the window drawn, `scale` pixels a sample.
struct CellFrame {
  double west, north, width, height;  // in samples from DEM1's north-west corner
  Window window;
  int scale;
  // The pixel of a place between samples, `areas` drawing areas into the cell.
  int X(double areas) const { return PixelAt(west + width * areas / kAreas, window.x0, window.width); }
  int Y(double areas) const { return PixelAt(north + height * areas / kAreas, window.y0, window.height); }
  // The pixel of the middle of a sample.
  int PixelX(int sample) const { return (sample - window.x0) * scale + scale / 2; }
  int PixelY(int sample) const { return (sample - window.y0) * scale + scale / 2; }

 private:
  // A drawing area of the source may lie any way off the cell: a place beyond the
  // picture is drawn a few pixels outside its edge, where no line of a box shows.
  int PixelAt(double sample, int first, int samples) const {
    constexpr double kOutside = 4;
    const double pixel = (sample - first) * scale + scale / 2;
    return static_cast<int>(std::lround(std::clamp(pixel, -kOutside, samples * scale + kOutside)));
  }
};

// A rectangle of lines `thick` pixels wide, from (left, top) to (right, bottom).
void DrawBox(int left, int top, int right, int bottom, int thick, Rgb colour, int percent, int map_height,
             Picture& picture) {
  for (int t = 0; t < thick; ++t) {
    for (int y = top; y <= bottom + thick - 1 && y < map_height; ++y) {
      Blend(picture, left + t, y, colour, percent);
      Blend(picture, right + t, y, colour, percent);
    }
    for (int x = left + thick; x < right; ++x) {
      if (top + t < map_height) Blend(picture, x, top + t, colour, percent);
      if (bottom + t < map_height) Blend(picture, x, bottom + t, colour, percent);
    }
  }
}

// The drawing areas' grid, faint; the areas that hold polygons outlined in white, so
// that small polygons are found at a glance; the cell's edge, strong.
void DrawAreaGrid(const CellFrame& frame, const std::vector<korvante::DrawArea>& used, int map_height,
                  Picture& picture) {
  for (int i = 1; i < kAreas; ++i) {
    for (int y = frame.Y(0); y <= frame.Y(kAreas) && y < map_height; ++y) Blend(picture, frame.X(i), y, kBlack, 22);
    for (int x = frame.X(0); x <= frame.X(kAreas); ++x) {
      if (frame.Y(i) < map_height) Blend(picture, x, frame.Y(i), kBlack, 22);
    }
  }
  for (const korvante::DrawArea& area : used) {
    const double column = static_cast<double>(area.Xarea), row = static_cast<double>(area.Yarea);
    DrawBox(frame.X(column), frame.Y(row), frame.X(column + 1), frame.Y(row + 1), 2, kWhite, 85, map_height,
            picture);
  }
  DrawBox(frame.X(0), frame.Y(0), frame.X(kAreas), frame.Y(kAreas), 2, kBlack, 80, map_height, picture);
}

// Fills the polygon through the pixels (even-odd rule), blending in water.
void FillPolygon(const std::vector<std::pair<int, int>>& corners, int map_height, Picture& picture) {
  if (corners.size() < 3) return;
  int top = map_height, bottom = -1;
  for (const auto& [x, y] : corners) {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  std::vector<double> crossings;
  for (int y = std::max(top, 0); y <= std::min(bottom, map_height - 1); ++y) {
    crossings.clear();
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const auto& [x0, y0] = corners[i];
      const auto& [x1, y1] = corners[(i + 1) % corners.size()];
      if ((y0 <= y && y < y1) || (y1 <= y && y < y0)) {
        crossings.push_back(x0 + static_cast<double>(y - y0) * (x1 - x0) / (y1 - y0));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const int from = static_cast<int>(std::ceil(crossings[i]));
      const int to = static_cast<int>(std::floor(crossings[i + 1]));
      for (int x = from; x <= to; ++x) Blend(picture, x, y, kWater, 60);
    }
  }
}

// A square mark with a rim: the height's colour, or black with a white rim on a void.
void DrawHeightMark(int x, int y, int radius, Rgb fill, Rgb rim, int map_height, Picture& picture) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || px >= picture.width || py < 0 || py >= map_height) continue;
      const bool on_rim = std::abs(dx) == radius || std::abs(dy) == radius;
      Paint(picture, px, py, on_rim ? rim : fill);
    }
  }
}

// Every point at the sample it reads: the row and column in its tile, and in samples
// from DEM1's north-west corner.
std::vector<std::vector<Mark>> MarksOf(const SourcePoints& points, const TileCorner& dem1) {
  std::vector<std::vector<Mark>> polygons;
  for (const SourcePolygon& polygon : points.polygons) {
    std::vector<Mark>& marks = polygons.emplace_back();
    for (const korvante::SamplePlace& place : polygon.places) {
      Mark mark;
      TileCornerOfName(TileNumbered(points.tiles, place.tile).name, mark.tile);
      const TileSample sample = SampleOf(place);
      mark.row = sample.row;
      mark.column = sample.column;
      const SampleOffset offset = OffsetOf(mark.tile, dem1);
      mark.x = offset.x + mark.column;
      mark.y = offset.y + mark.row;
      marks.push_back(mark);
    }
  }
  return polygons;
}

// The cell where korvante's sampling puts it, the points, and a margin around both.
Window WindowAround(const CellFrame& cell, const std::vector<std::vector<Mark>>& polygons) {
  double x_min = cell.west, x_max = cell.west + cell.width, y_min = cell.north, y_max = cell.north + cell.height;
  for (const std::vector<Mark>& marks : polygons) {
    for (const Mark& mark : marks) {
      x_min = std::min(x_min, static_cast<double>(mark.x));
      x_max = std::max(x_max, static_cast<double>(mark.x));
      y_min = std::min(y_min, static_cast<double>(mark.y));
      y_max = std::max(y_max, static_cast<double>(mark.y));
    }
  }
  Window window;
  window.x0 = static_cast<int>(std::floor(x_min)) - kMargin;
  window.y0 = static_cast<int>(std::floor(y_min)) - kMargin;
  window.width = static_cast<int>(std::ceil(x_max)) + kMargin - window.x0 + 1;
  window.height = static_cast<int>(std::ceil(y_max)) + kMargin - window.y0 + 1;
  return window;
}

// What the marks read: their heights' span, and how many are shown, on voids, or not
// shown (by DEM number).
struct MarkCount {
  HeightSpan span;
  std::size_t shown = 0;
  std::size_t on_voids = 0;
  std::map<int, std::size_t> not_shown;
};
MarkCount CountMarks(const std::vector<std::vector<Mark>>& polygons, const SourcePoints& points) {
  MarkCount count;
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    for (std::size_t i = 0; i < polygons[p].size(); ++i) {
      const Mark& mark = polygons[p][i];
      if (!mark.shown) {
        ++count.not_shown[points.polygons[p].places[i].tile];
        continue;
      }
      ++count.shown;
      if (mark.height == kVoid) {
        ++count.on_voids;
        continue;
      }
      if (!count.span.any || mark.height < count.span.lowest) count.span.lowest = mark.height;
      if (!count.span.any || mark.height > count.span.highest) count.span.highest = mark.height;
      count.span.any = true;
    }
  }
  return count;
}

// The drawing areas that hold polygons, each once, in the order first met.
std::vector<korvante::DrawArea> AreasUsed(const SourcePoints& points) {
  std::vector<korvante::DrawArea> used;
  for (const SourcePolygon& polygon : points.polygons) {
    const bool known = std::any_of(used.begin(), used.end(), [&](const korvante::DrawArea& area) {
      return area.Xarea == polygon.area.Xarea && area.Yarea == polygon.area.Yarea;
    });
    if (!known) used.push_back(polygon.area);
  }
  return used;
}

// Each polygon filled through its shown points, with its edges.
void DrawPolygons(const std::vector<std::vector<Mark>>& polygons, const CellFrame& frame, int map_height,
                  Picture& picture) {
  const int scale = frame.scale;
  for (const std::vector<Mark>& marks : polygons) {
    std::vector<std::pair<int, int>> corners;
    for (const Mark& mark : marks) {
      if (mark.shown) corners.emplace_back(frame.PixelX(mark.x), frame.PixelY(mark.y));
    }
    FillPolygon(corners, map_height, picture);
    for (std::size_t i = 0; corners.size() > 1 && i < corners.size(); ++i) {
      const auto& [x0, y0] = corners[i];
      const auto& [x1, y1] = corners[(i + 1) % corners.size()];
      // Two pixels wide from a scale of 3 on, so that the outline stays clear of the ground.
      DrawEdge(x0, y0, x1, y1, map_height, picture, kPolygonEdge);
      if (scale >= 3) DrawEdge(x0 + 1, y0, x1 + 1, y1, map_height, picture, kPolygonEdge);
    }
  }
}

// Each shown point's mark, in the colour of the height it reads.
void DrawMarks(const std::vector<std::vector<Mark>>& polygons, const HeightSpan& span, const CellFrame& frame,
               int map_height, Picture& picture) {
  const int radius = std::max(1, frame.scale * 3 / 4);
  for (const std::vector<Mark>& marks : polygons) {
    for (const Mark& mark : marks) {
      if (!mark.shown) continue;
      const int x = frame.PixelX(mark.x), y = frame.PixelY(mark.y);
      if (mark.height == kVoid) {
        DrawHeightMark(x, y, radius, kBlack, kWhite, map_height, picture);
      } else {
        DrawHeightMark(x, y, radius, RampColour(mark.height, span, kPointRamp), kBlack, map_height, picture);
      }
    }
  }
}

// The picture's line: the cell, the scale, and the ground's and the points' heights.
std::string SummaryOf(const korvante::CellOrigin& cell, int scale, const HeightSpan& ground, const MarkCount& count) {
  const auto span_text = [](const HeightSpan& span) {
    return span.any ? std::to_string(span.lowest) + " .. " + std::to_string(span.highest) : std::string("none");
  };
  std::string summary = (NoCellFound(cell) ? std::string("no cell statement (corner 0, 0)")
                                           : "cell " + ShortestText(static_cast<double>(cell.XCell1)) + "/" +
                                                 ShortestText(static_cast<double>(cell.YCell1))) +
                        ", " + std::to_string(scale) + (scale == 1 ? " pixel" : " pixels") + " a sample, ground " +
                        span_text(ground) + ", points " + span_text(count.span);
  if (count.on_voids > 0) summary += ", " + std::to_string(count.on_voids) + " on voids (black)";
  return summary;
}

}  // namespace

std::vector<std::string> PointLines(const std::string& source, const SourcePoints& points, std::size_t drawn,
                                    const std::map<int, std::size_t>& not_drawn) {
  std::vector<std::string> lines;
  lines.push_back(source + ": " + std::to_string(points.polygons.size()) + " polygons, " + std::to_string(drawn) +
                  " points drawn");
  for (const auto& [number, count] : not_drawn) {
    lines.push_back(source + ": " + std::to_string(count) + " points read from DEM" + std::to_string(number) + " " +
                    TileNumbered(points.tiles, number).name + ", which is not among the tiles: not drawn");
  }
  return lines;
}

CellPicture DrawCellPreview(const std::string& source, const std::vector<std::filesystem::path>& paths,
                            int scale) {
  const SourcePoints points = ReadSourcePoints(source);
  TileCorner dem1;
  if (!TileCornerOfName(points.tiles.front().name, dem1)) {
    Failed(source + ": the cell lies outside the degrees that tile names cover (DEM1 " + points.tiles.front().name +
           ")");
  }
  const std::vector<PlacedTile> tiles = PlaceTiles(paths, CornersOfTiles(paths), dem1);
  std::vector<std::vector<Mark>> polygons = MarksOf(points, dem1);

  // Where korvante's sampling puts the cell (Xoffs, Yoffs into DEM1).
  CellFrame frame{static_cast<double>(points.cell.Xoffs) * kSamplesPerDegree,
                  static_cast<double>(points.cell.Yoffs) * kSamplesPerDegree,
                  korvante::kCellWidth * kSamplesPerDegree,
                  korvante::kCellHeight * kSamplesPerDegree,
                  Window{},
                  scale};
  frame.window = WindowAround(frame, polygons);
  const HeightGrid grid = ReadGround(tiles, frame.window, polygons);
  const HeightSpan ground_span = SpanOf(grid);
  const MarkCount count = CountMarks(polygons, points);

  const int map_height = frame.window.height * scale;
  CellPicture result;
  result.picture = Picture(frame.window.width * scale, map_height + 2 * kLegendHeight);
  Picture& picture = result.picture;
  DrawGround(grid, ground_span, scale, picture);
  DrawAreaGrid(frame, AreasUsed(points), map_height, picture);
  DrawPolygons(polygons, frame, map_height, picture);
  DrawMarks(polygons, count.span, frame, map_height, picture);
  DrawLegend(ground_span, map_height, picture, kGroundRamp, "GROUND", "M");
  DrawLegend(count.span, map_height + kLegendHeight, picture, kPointRamp, "POINTS", "M");

  result.summary = SummaryOf(points.cell, scale, ground_span, count);
  result.source_lines = PointLines(source, points, count.shown, count.not_shown);
  return result;
}

}  // namespace korvante::tiles
