// GeoJSON pieces, written as the tool's other JSON is.
#include "common/geojson.h"

#include <algorithm>

#include "common/json.h"
#include "common/tool.h"

namespace korvante::tiles::geojson {

void Members::Add(std::string_view name, const std::string& value) {
  // The separator goes in front of every member but the first, so `text` never ends in a comma and
  // Feature can put it between braces as it stands. `value` goes in unescaped.
  text += text.empty() ? "" : ", ";
  json::AppendString(text, name);
  text += ": " + value;
}

void Members::Number(std::string_view name, double value) { Add(name, ShortestText(value)); }

void Members::String(std::string_view name, std::string_view value) { Add(name, json::String(value)); }

std::string Feature(const std::string& geometry, const Members& properties) {
  return "{\"type\": \"Feature\", \"geometry\": " + geometry + ", \"properties\": {" + properties.text + "}}";
}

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

double TwiceSignedArea(const std::vector<LonLat>& ring) {
  double sum = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const LonLat& a = ring[i];
    // The modulo joins the last point back to the first, so the ring is passed unclosed. The unit
    // square (0,0), (1,0), (1,1), (0,1) sums 0 + 1 + 1 + 0 = 2.
    const LonLat& b = ring[(i + 1) % ring.size()];
    sum += a.lon * b.lat - b.lon * a.lat;
  }
  return sum;
}

std::string GeometryOf(std::vector<LonLat> points) {
  if (points.empty()) return "null";
  if (points.size() == 1) return "{\"type\": \"Point\", \"coordinates\": " + PositionText(points[0]) + "}";
  if (points.size() == 2) return "{\"type\": \"LineString\", \"coordinates\": " + PositionsText(points) + "}";
  // The first point stays in front and the rest turn round: (0,0), (0,1), (1,0) has the sum -1 and
  // becomes (0,0), (1,0), (0,1). This comes before closing, while each point is still there once.
  if (TwiceSignedArea(points) < 0) std::reverse(points.begin() + 1, points.end());
  points.push_back(points.front());
  return "{\"type\": \"Polygon\", \"coordinates\": [" + PositionsText(points) + "]}";
}

}  // namespace korvante::tiles::geojson
