// export: the polygons of a source, a TEMP1.TMP or an output as GeoJSON, each point
// where korvante places it; with --samples also the tile sample each point reads.
#include "gis/gis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/tool.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kExportHelp =
    "usage: korvante-tiles export [--force] [--samples [--tiles DIR]] FILE -o OUT.geojson\n"
    "\n"
    "Writes the polygons of FILE as GeoJSON (RFC 7946: WGS 84 longitude and latitude)\n"
    "for GIS tools such as QGIS or ogrinfo. FILE is an LWM2 source, read as korvante's\n"
    "first pass reads it, or, when it holds no LWM2 polygon, an LWM3 file (a TEMP1.TMP\n"
    "or an output), read as its final pass reads it. Every point lies where korvante's\n"
    "own parsers place it in the cell of the file's cell statement.\n"
    "\n"
    "Features: the cell's outline (kind \"cell\"), then one per polygon (kind\n"
    "\"polygon\"): its header's values as properties (value1 is the point count; in\n"
    "an LWM3 header value4 and value6 are the lowest and highest height), and the\n"
    "height of each point as its third coordinate where the file has one. A ring runs\n"
    "counter-clockwise as RFC 7946 asks, so a polygon drawn clockwise is listed from\n"
    "its first point backwards; one of one or two points is a point or a line.\n"
    "\n"
    "options:\n"
    "  -o OUT.geojson  the file to write\n"
    "  --samples       add a point (kind \"sample\") for each polygon point, at the\n"
    "                  centre of the tile sample korvante reads for it, with that\n"
    "                  sample's height as read by korvante's own sampling\n"
    "  --tiles DIR     where --samples finds the tiles (default: the current folder),\n"
    "                  looked for as korvante looks for them\n"
    "  --force         replace an existing OUT.geojson\n"
    "  -h, --help      show this text\n"
    "\n"
    "In a TEMP1.TMP or an output an X or Y of 0 has become 1: the samples of the\n"
    "source's points are those of the source's export. OUT.geojson is written under\n"
    "a temporary name and renamed when complete; it is never FILE or a tile.";

namespace {

struct ExportJob {
  std::string file;
  std::filesystem::path out;
  bool samples = false;
  std::optional<std::string> tiles;
  bool force = false;
};

ExportJob ReadJob(Args args) {
  ExportJob job;
  bool have_out = false;
  std::vector<std::string> operands;
  ArgReader reader(args);
  while (reader.Next()) {
    std::string_view arg = reader.Current();
    if (!reader.IsOption()) {
      operands.emplace_back(arg);
    } else if (arg == "--force") {
      job.force = true;
    } else if (arg == "--samples") {
      job.samples = true;
    } else if (arg == "-o") {
      if (have_out) UsageError("option -o given twice");
      job.out = PathOf(reader.Value());
      have_out = true;
    } else if (arg == "--tiles") {
      if (job.tiles) UsageError("option --tiles given twice");
      job.tiles = std::string(reader.Value());
    } else {
      reader.Unknown();
    }
  }
  if (operands.empty()) UsageError("no file given");
  if (operands.size() > 1) UsageError("give one file");
  if (!have_out) UsageError("no output file given (-o OUT.geojson)");
  if (job.out.empty()) UsageError("the output file name is empty");
  if (job.tiles && !job.samples) UsageError("--tiles is for --samples");
  job.file = operands[0];
  return job;
}

// --- JSON text -----------------------------------------------------------------------

// Code page 850, the program's own, for bytes that are not part of valid UTF-8.
constexpr char16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogates), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A JSON string of bytes as the program reads them: valid UTF-8 kept, any other byte
// read as code page 850, quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, at);
      if (length > 0) {
        out.append(text.substr(at, length));
        at += length;
      } else {
        AppendUtf8(kCodePage850[c - 0x80], out);
        ++at;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  return out + "\"";
}

// One member ("name": value) after another, for an object's properties.
struct Members {
  std::string text;
  void Add(std::string_view name, const std::string& value) {
    text += text.empty() ? "" : ", ";
    text += JsonString(name) + ": " + value;
  }
  void Number(std::string_view name, double value) { Add(name, ShortestText(value)); }
  void String(std::string_view name, std::string_view value) { Add(name, JsonString(value)); }
};

std::string Feature(const std::string& geometry, const Members& properties) {
  return "{\"type\": \"Feature\", \"geometry\": " + geometry + ", \"properties\": {" + properties.text + "}}";
}

struct LonLat {
  double lon;
  double lat;
  std::optional<double> height;
};

std::string PositionText(const LonLat& at) {
  std::string text = "[" + ShortestText(at.lon) + ", " + ShortestText(at.lat);
  if (at.height) text += ", " + ShortestText(*at.height);
  return text + "]";
}

std::string PositionsText(const std::vector<LonLat>& positions) {
  std::string text = "[";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) text += ", ";
    text += PositionText(positions[i]);
  }
  return text + "]";
}

// Twice the area the ring encloses, positive when it runs counter-clockwise.
double TwiceSignedArea(const std::vector<LonLat>& ring) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const LonLat& a = ring[i];
    const LonLat& b = ring[(i + 1) % ring.size()];
    sum += a.lon * b.lat - b.lon * a.lat;
  }
  return sum;
}

// A polygon of three or more points; fewer make a point, a line, or no geometry.
std::string GeometryOf(std::vector<LonLat> points) {
  if (points.empty()) return "null";
  if (points.size() == 1) return "{\"type\": \"Point\", \"coordinates\": " + PositionText(points[0]) + "}";
  if (points.size() == 2) return "{\"type\": \"LineString\", \"coordinates\": " + PositionsText(points) + "}";
  if (TwiceSignedArea(points) < 0) std::reverse(points.begin() + 1, points.end());
  points.push_back(points.front());
  return "{\"type\": \"Polygon\", \"coordinates\": [" + PositionsText(points) + "]}";
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The header's text, its keyword (the word that holds "lwmpoly", in any case) and the
// fields behind it, numbers where they are plain decimals: shown, not read as korvante
// reads them.
void AddHeaderValues(std::string_view statement, Members& properties) {
  const std::string_view header = Trimmed(statement);
  properties.String("header", header);
  constexpr std::string_view kWord = "lwmpoly";
  std::size_t keyword = 0;
  while (keyword + kWord.size() <= header.size() &&
         !EndsWithNoCase(header.substr(0, keyword + kWord.size()), kWord)) {
    ++keyword;
  }
  if (keyword + kWord.size() > header.size()) return;
  const std::size_t stop = std::min(header.find_first_of(" \t,", keyword), header.size());
  properties.String("keyword", header.substr(keyword, stop - keyword));
  std::string_view rest = header.substr(stop);
  if (Trimmed(rest).empty()) return;
  for (int field = 1;; ++field) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = Trimmed(rest.substr(0, comma));
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    const std::string name = "value" + std::to_string(field);
    if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size() && std::isfinite(value)) {
      properties.Number(name, value);
    } else {
      properties.String(name, piece);
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
}

// The ground position of a point: the cell's corner, east by Xpos and south by Ypos as
// the program works them out.
LonLat GroundOf(const korvante::CellOrigin& cell, const korvante::PointXY& xy, const korvante::DrawArea& area) {
  const korvante::CellPlace in_cell = korvante::PlaceInCell(xy, area);
  return {static_cast<double>(cell.XGeo1) + static_cast<double>(in_cell.Xpos),
          static_cast<double>(cell.YGeo1) - static_cast<double>(in_cell.Ypos), std::nullopt};
}

// The centre of the sample a place reads, 1/1200 degree apart from the tile's
// north-west corner.
LonLat CentreOf(const TileSample& sample, const NeededTile& tile) {
  TileCorner corner;
  if (!TileCornerOfName(tile.name, corner)) {
    Failed("DEM" + std::to_string(tile.number) + " " + tile.name +
           ": the cell lies outside the degrees that tile names cover");
  }
  constexpr double kSpacing = kSamplesPerDegree;
  return {corner.lon + sample.column / kSpacing, corner.lat + 1 - sample.row / kSpacing, std::nullopt};
}

std::string CellFeature(const korvante::CellOrigin& cell, bool found) {
  const double west = static_cast<double>(cell.XGeo1), north = static_cast<double>(cell.YGeo1);
  const double east = west + 0.46875, south = north - 0.3515625;
  const std::vector<LonLat> ring = {{west, north, {}}, {west, south, {}}, {east, south, {}}, {east, north, {}}};
  Members properties;
  properties.String("kind", "cell");
  if (found) {
    properties.Number("XCell1", static_cast<double>(cell.XCell1));
    properties.Number("YCell1", static_cast<double>(cell.YCell1));
  } else {
    properties.String("note", "no usable lwmcellid statement: korvante takes the corner 0, 0");
  }
  properties.Number("XGeo1", static_cast<double>(cell.XGeo1));
  properties.Number("YGeo1", static_cast<double>(cell.YGeo1));
  return Feature(GeometryOf(ring), properties);
}

}  // namespace

int RunExport(Args args, Console& console) {
  const ExportJob job = ReadJob(args);
  if (IsFileTheProgramReads(job.out, job.file)) {
    Failed(Shown(job.out) + ": is " + job.file + " itself; give another output name");
  }
  const std::string tile_dir = job.tiles.value_or(".");
  NewFile file(job.out, job.force);

  SourcePoints points = ReadSourcePoints(job.file);
  const bool lwm2 = !points.polygons.empty();
  if (!lwm2) points = ReadLwm3Points(job.file);
  std::vector<std::vector<float>> sample_heights;
  if (job.samples) {
    for (const NeededTile& tile : points.tiles) {
      if (IsFileTheProgramReads(job.out, TileDirectoryPrefix(tile_dir) + tile.name)) {
        Failed(Shown(job.out) + ": is the tile " + tile.name + "; give another output name");
      }
    }
    sample_heights = ReadSampleHeights(points, tile_dir);
  }

  const bool found = !NoCellFound(points.cell);
  std::vector<std::string> features = {CellFeature(points.cell, found)};
  std::size_t point_count = 0;
  for (std::size_t p = 0; p < points.polygons.size(); ++p) {
    const SourcePolygon& polygon = points.polygons[p];
    std::vector<LonLat> ground;
    for (std::size_t i = 0; i < polygon.places.size(); ++i) {
      ground.push_back(GroundOf(points.cell, polygon.xy[i], polygon.area));
      if (!polygon.heights.empty()) ground.back().height = polygon.heights[i];
    }
    Members properties;
    properties.String("kind", "polygon");
    properties.Number("polygon", static_cast<double>(p + 1));
    AddHeaderValues(polygon.statement, properties);
    properties.Number("points", static_cast<double>(polygon.places.size()));
    properties.Number("area_x", static_cast<double>(polygon.area.Xarea));
    properties.Number("area_y", static_cast<double>(polygon.area.Yarea));
    features.push_back(Feature(GeometryOf(ground), properties));
    point_count += polygon.places.size();
  }
  for (std::size_t p = 0; p < sample_heights.size(); ++p) {
    const SourcePolygon& polygon = points.polygons[p];
    for (std::size_t i = 0; i < polygon.places.size(); ++i) {
      const korvante::SamplePlace& place = polygon.places[i];
      const NeededTile& tile = TileNumbered(points.tiles, place.tile);
      const TileSample sample = SampleOf(place);
      LonLat centre = CentreOf(sample, tile);
      centre.height = sample_heights[p][i];
      Members properties;
      properties.String("kind", "sample");
      properties.Number("polygon", static_cast<double>(p + 1));
      properties.Number("point", static_cast<double>(i + 1));
      properties.Number("x", static_cast<double>(polygon.xy[i].Xp));
      properties.Number("y", static_cast<double>(polygon.xy[i].Yp));
      properties.String("tile", tile.name);
      properties.Number("row", sample.row);
      properties.Number("column", sample.column);
      properties.Number("height", static_cast<double>(sample_heights[p][i]));
      features.push_back(Feature("{\"type\": \"Point\", \"coordinates\": " + PositionText(centre) + "}",
                                 properties));
    }
  }

  std::string text = "{\"type\": \"FeatureCollection\", \"features\": [\n";
  for (std::size_t i = 0; i < features.size(); ++i) text += features[i] + (i + 1 < features.size() ? ",\n" : "\n");
  text += "]}\n";
  file.Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  file.Commit();

  std::string line = job.file + " -> " + Shown(job.out) + ": ";
  line += found ? "cell " + ShortestText(static_cast<double>(points.cell.XCell1)) + "/" +
                          ShortestText(static_cast<double>(points.cell.YCell1))
                : std::string("no cell statement (corner 0, 0)");
  line += ", " + std::to_string(points.polygons.size()) + (lwm2 ? " LWM2" : " LWM3") +
          (points.polygons.size() == 1 ? " polygon, " : " polygons, ") + std::to_string(point_count) +
          (point_count == 1 ? " point" : " points");
  if (job.samples) line += ", " + std::to_string(point_count) + (point_count == 1 ? " sample" : " samples");
  console.Out(line);
  return kExitOk;
}

}  // namespace korvante::tiles
