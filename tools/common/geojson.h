// GeoJSON pieces: properties, features and geometries of WGS 84 positions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::tiles::geojson {

// One member ("name": value) after another, for an object's properties.
struct Members {
  std::string text;
  // Adds a member whose value is JSON text already.
  void Add(std::string_view name, const std::string& value);
  void Number(std::string_view name, double value);
  void String(std::string_view name, std::string_view value);
};

// A feature of a geometry's JSON text and its properties.
std::string Feature(const std::string& geometry, const Members& properties);

struct LonLat {
  double lon;
  double lat;
  std::optional<double> height;
};

// [lon, lat] or [lon, lat, height], each number in its shortest text.
std::string PositionText(const LonLat& at);
std::string PositionsText(const std::vector<LonLat>& positions);

// Twice the area the ring encloses, positive when it runs counter-clockwise.
double TwiceSignedArea(const std::vector<LonLat>& ring);

// A polygon of three or more points, its ring closed and counter-clockwise; fewer make a
// point, a line, or no geometry ("null").
std::string GeometryOf(std::vector<LonLat> points);

}  // namespace korvante::tiles::geojson
