// The batch's map: its record drawn as GeoJSON (RFC 7946, WGS 84 longitude and latitude)
// for GIS tools, one polygon a cell in the cell of its source's cell statement, with how
// the cell ended as properties.
#include <filesystem>
#include <string>
#include <vector>

#include "batch/cell.h"
#include "common/files.h"
#include "common/geojson.h"
#include "common/tool.h"
#include "gis/gis.h"
#include "program/program.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

namespace {

std::string_view MapState(const CellRecord* record) {
  if (record == nullptr) return "not run";
  switch (record->state) {
    case CellState::Done: return "done";
    case CellState::Failed: return "failed";
    case CellState::Stopped: return "not run";
  }
  return "not run";
}

OverviewState PictureState(const CellRecord* record) {
  if (record == nullptr) return OverviewState::NotRun;
  switch (record->state) {
    case CellState::Done: return OverviewState::Done;
    case CellState::Failed: return OverviewState::Failed;
    case CellState::Stopped: return OverviewState::NotRun;
  }
  return OverviewState::NotRun;
}

void CountOrNull(geojson::Members& properties, std::string_view name, const std::optional<std::uint64_t>& value) {
  if (value) {
    properties.Number(name, static_cast<double>(*value));
  } else {
    properties.Add(name, "null");
  }
}

void HeightOrNull(geojson::Members& properties, std::string_view name, const std::optional<double>& value) {
  if (value) {
    properties.Number(name, *value);
  } else {
    properties.Add(name, "null");
  }
}

void TextOrNull(geojson::Members& properties, std::string_view name, const std::string& value) {
  if (value.empty()) {
    properties.Add(name, "null");
  } else {
    properties.String(name, value);
  }
}

// The file whose cell statement places the cell: the copy a recorded run read, else the
// source as it is now. The cell scan's own report is no cell statement.
bool CellOfSource(const CellJob& job, const Cell& cell, const CellRecord* record, korvante::CellOrigin& origin) {
  std::error_code error;
  const fs::path copy = job.out_dir / PathOf(cell.folder) / kSourceCopy;
  const std::string scanned = record != nullptr && fs::is_regular_file(copy, error) ? Shown(copy) : cell.source;
  try {
    origin = ScanSourceCell(scanned);
  } catch (const ToolError&) {
    return false;
  }
  return !NoCellFound(origin);
}

std::string CellMapFeature(const korvante::CellOrigin& origin, const Cell& cell, const CellRecord* record) {
  geojson::Members properties;
  properties.String("source", cell.source);
  properties.String("state", MapState(record));
  const CellRecord none;
  const CellRecord& known = record != nullptr ? *record : none;
  TextOrNull(properties, "reason", known.reason);
  TextOrNull(properties, "output", known.state == CellState::Done ? known.output : std::string());
  CountOrNull(properties, "polygons", known.polygons);
  CountOrNull(properties, "points", known.points);
  HeightOrNull(properties, "min_height", known.min_height);
  HeightOrNull(properties, "max_height", known.max_height);
  CountOrNull(properties, "voids", known.voids);
  TextOrNull(properties, "start", known.start);
  if (record != nullptr) {
    properties.Number("seconds", known.seconds);
  } else {
    properties.Add("seconds", "null");
  }
  return geojson::Feature(geojson::GeometryOf(CellOutline(origin)), properties);
}

}  // namespace

std::string MapName(const BatchOptions& options) {
  if (options.shards == 0) return "batch-map.geojson";
  return "batch-map-" + std::to_string(options.shard) + "-of-" + std::to_string(options.shards) + ".geojson";
}

std::string PictureName(const BatchOptions& options) {
  if (options.shards == 0) return "batch-map.png";
  return "batch-map-" + std::to_string(options.shard) + "-of-" + std::to_string(options.shards) + ".png";
}

BatchMap WriteBatchMap(const CellJob& job, const std::vector<Cell>& cells,
                       const std::map<std::string, CellRecord>& record) {
  // The batch's own file, made new from the record each time: an earlier one is replaced.
  NewFile file(job.out_dir / MapName(*job.options), true);
  const auto put = [&](const std::string& text) {
    file.Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };
  put("{\"type\": \"FeatureCollection\", \"features\": [");
  BatchMap map;
  bool first = true;
  for (const Cell& cell : cells) {
    const auto found = record.find(cell.source);
    // A line of another folder is an earlier batch's cell of the same source.
    const CellRecord* recorded =
        found != record.end() && found->second.folder == cell.folder ? &found->second : nullptr;
    korvante::CellOrigin origin;
    if (!CellOfSource(job, cell, recorded, origin)) {
      map.left_out.push_back(cell.source);
      continue;
    }
    const std::vector<geojson::LonLat> ring = CellOutline(origin);
    // The outline runs from the north-west corner south, then east.
    map.cells.push_back({ring[0].lon, ring[1].lat, ring[2].lon, ring[0].lat, PictureState(recorded)});
    put(std::string(first ? "\n" : ",\n") + CellMapFeature(origin, cell, recorded));
    first = false;
  }
  put("\n]}\n");
  file.Commit();
  return map;
}

}  // namespace korvante::tiles
