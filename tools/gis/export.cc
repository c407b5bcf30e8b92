// export: the polygons of sources, TEMP1.TMPs or outputs as one GeoJSON layer, each
// point where korvante places it; with --samples also the tile sample each point reads.
#include "gis/gis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/geojson.h"
#include "common/tool.h"
#include "program/program.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kExportHelp =
    "usage: korvante-tiles export [--force] [--samples [--tiles DIR]] FILE... -o OUT.geojson\n"
    "       korvante-tiles export [--force] [--samples [--tiles DIR]] --batch OUTDIR -o OUT.geojson\n"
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
    "Several FILEs go into one layer, in the order given, and each feature names its\n"
    "cell and file first: \"cell\" is the file's name without its folder, \"file\" its\n"
    "path as given. --batch OUTDIR takes the output of every done cell in the records\n"
    "of the batch that wrote OUTDIR (batch-record.jsonl, batch-record-K-of-N.jsonl), in\n"
    "the order of their sources; \"cell\" is then the source as the record names it.\n"
    "A failed or stopped cell is left out; a done cell whose output is missing stops\n"
    "the export. A source in more than one record is taken from batch-record.jsonl.\n"
    "\n"
    "options:\n"
    "  -o OUT.geojson  the file to write\n"
    "  --batch OUTDIR  the outputs of the done cells of the batch in OUTDIR\n"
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
    "a temporary name and renamed when complete; it is never a FILE or a tile.";

namespace {

// The name a file's features carry as its cell: the file's own, without its folder.
std::string CellNameOf(const std::string& file) {
  const std::string name = Shown(PathOf(file).filename());
  // A path that ends in a separator, such as "maps/", has an empty file name; the path as given
  // then stands in for it.
  return name.empty() ? file : name;
}

}  // namespace

// The loop only collects; rules that involve several arguments are checked after it, so the order
// of options and files does not matter. On any breach this throws a usage error and returns no
// job.
ExportJob ReadExportJob(Args args) {
  ExportJob job;
  // Kept beside job.out to tell a missing -o from one with an empty value: both leave job.out
  // empty, but they get different messages.
  std::optional<std::string> out;
  std::vector<std::string> operands;
  ArgReader reader(args);
  while (reader.NextOption(operands)) {
    std::string_view arg = reader.Current();
    if (arg == "--batch") {
      reader.ValueOnce(job.batch);
    } else if (arg == "--force") {
      job.force = true;
    } else if (arg == "--samples") {
      job.samples = true;
    } else if (arg == "-o") {
      job.out = PathOf(reader.ValueOnce(out));
    } else if (arg == "--tiles") {
      reader.ValueOnce(job.tiles);
    } else {
      reader.Unknown();
    }
  }
  if (job.batch && !operands.empty()) UsageError("give files or --batch OUTDIR, not both");
  if (job.batch && job.batch->empty()) UsageError("the batch's folder name is empty");
  if (operands.empty() && !job.batch) UsageError("no file given");
  if (!out) UsageError("no output file given (-o OUT.geojson)");
  if (job.out.empty()) UsageError("the output file name is empty");
  if (job.tiles && !job.samples) UsageError("--tiles is for --samples");
  // Adds nothing for --batch, since operands were refused above.
  for (const std::string& file : operands) job.files.push_back({file, CellNameOf(file)});
  return job;
}

namespace {

using geojson::Feature;
using geojson::GeometryOf;
using geojson::LonLat;
using geojson::Members;
using geojson::PositionText;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // At least one character is not blank here, so the second search succeeds: " ab " gives first 1,
  // last 2 and a length of 2. Only spaces and tabs count as blanks.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The header's text, its keyword (the word that holds "lwmpoly", in any case) and the
// fields behind it, numbers where they are plain decimals: shown, not read as korvante
// reads them.
void AddHeaderValues(std::string_view statement, Members& properties) {
  // For "LWMPOLY2 5, 1.5, abc" the properties are the whole header, keyword "LWMPOLY2", value1 5,
  // value2 1.5 and value3 "abc".
  const std::string_view header = Trimmed(statement);
  properties.String("header", header);
  constexpr std::string_view kWord = "lwmpoly";
  std::size_t keyword = 0;
  // Grows a prefix of the header until it ends with the word, which is a search without regard to
  // case; `keyword` is then where the word starts. The length test comes first and bounds the
  // prefix.
  while (keyword + kWord.size() <= header.size() &&
         !EndsWithNoCase(header.substr(0, keyword + kWord.size()), kWord)) {
    ++keyword;
  }
  // The word was not found: the header text is the sole property added.
  if (keyword + kWord.size() > header.size()) return;
  // When no separator follows, find_first_of gives npos; the minimum turns that into the header's
  // end, so the substr below stays in range.
  const std::size_t stop = std::min(header.find_first_of(" \t,", keyword), header.size());
  properties.String("keyword", header.substr(keyword, stop - keyword));
  std::string_view rest = header.substr(stop);
  // A keyword with nothing behind it gets no value properties, instead of an empty value1.
  if (Trimmed(rest).empty()) return;
  for (int field = 1;; ++field) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = Trimmed(rest.substr(0, comma));
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    const std::string name = "value" + std::to_string(field);
    // The whole piece must be consumed, so "12abc" stays text. from_chars also accepts "inf" and
    // "nan", which JSON cannot hold as numbers, hence the isfinite test.
    if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size() && std::isfinite(value)) {
      properties.Number(name, value);
    } else {
      // An empty field is kept as an empty string so that later fields keep their numbers: "5,,7"
      // gives value1 5, value2 "" and value3 7.
      properties.String(name, piece);
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
}

// The ground position of a point: the cell's corner, east by Xpos and south by Ypos as
// the program works them out.
LonLat GroundOf(const korvante::CellOrigin& cell, const korvante::PointXY& xy, const korvante::DrawArea& area) {
  // The offsets depend on the polygon's own draw area as well as on the point, so the area passed
  // in must belong to the same polygon.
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
  // A double, so the divisions below keep their fractions even for whole rows and columns.
  constexpr double kSpacing = kSamplesPerDegree;
  // The name gives the tile's south-west corner, while rows count from the north edge, hence the +
  // 1. In N47E011, row 600 and column 300 lie at 11 + 300/1200 = 11.25 east and 47 + 1 - 600/1200
  // = 47.5 north.
  return {corner.lon + sample.column / kSpacing, corner.lat + 1 - sample.row / kSpacing, std::nullopt};
}

std::string CellFeature(const korvante::CellOrigin& cell, bool found, const Members& naming) {
  const std::vector<LonLat> ring = CellOutline(cell);
  // A copy, so the cell and file names come first and the caller can reuse `naming` for the next
  // feature.
  Members properties = naming;
  properties.String("kind", "cell");
  if (found) {
    properties.Number("XCell1", static_cast<double>(cell.XCell1));
    properties.Number("YCell1", static_cast<double>(cell.YCell1));
  } else {
    // The outline is still drawn, from the XGeo1 and YGeo1 the cell holds; the note tells the
    // reader of the layer why it lies there.
    properties.String("note", "no usable lwmcellid statement: korvante takes the corner 0, 0");
  }
  properties.Number("XGeo1", static_cast<double>(cell.XGeo1));
  properties.Number("YGeo1", static_cast<double>(cell.YGeo1));
  return Feature(GeometryOf(ring), properties);
}

// The points of the job's file, an LWM2 source's or else an LWM3 file's, and with
// --samples the height korvante reads for each.
struct ExportPoints {
  SourcePoints points;
  bool lwm2 = false;
  // Indexed by polygon, then by point, in step with points.polygons. Left empty without --samples,
  // which is how SampleFeatures knows to add nothing.
  std::vector<std::vector<float>> sample_heights;
};

ExportPoints ReadExportPoints(const ExportJob& job, const std::string& file) {
  ExportPoints read;
  read.points = ReadSourcePoints(file);
  // One LWM2 polygon is enough to settle the format. Otherwise the second reading replaces the
  // first entirely, its cell included, so a file with a cell statement but no polygon is reported
  // as LWM3.
  read.lwm2 = !read.points.polygons.empty();
  if (!read.lwm2) read.points = ReadLwm3Points(file);
  if (!job.samples) return read;
  const std::string tile_dir = job.tiles.value_or(".");
  for (const NeededTile& tile : read.points.tiles) {
    // The tiles are known only once the points are read, so this check cannot sit with the one on
    // input files in WriteExport. The output is already open by then, but it is not committed yet,
    // and the throw prevents that.
    if (IsFileTheProgramReads(job.out, TileDirectoryPrefix(tile_dir) + tile.name)) {
      Failed(Shown(job.out) + ": is the tile " + tile.name + "; give another output name");
    }
  }
  read.sample_heights = ReadSampleHeights(read.points, tile_dir);
  return read;
}

// A feature for each polygon, its points where korvante places them; the number of points.
std::size_t PolygonFeatures(const SourcePoints& points, const Members& naming, std::vector<std::string>& features) {
  std::size_t point_count = 0;
  for (std::size_t p = 0; p < points.polygons.size(); ++p) {
    const SourcePolygon& polygon = points.polygons[p];
    std::vector<LonLat> ground;
    for (std::size_t i = 0; i < polygon.places.size(); ++i) {
      ground.push_back(GroundOf(points.cell, polygon.xy[i], polygon.area));
      // Files without heights leave this list empty, and their positions then have two
      // coordinates. Where it is filled, it runs parallel to `places` and `xy`.
      if (!polygon.heights.empty()) ground.back().height = polygon.heights[i];
    }
    Members properties = naming;
    properties.String("kind", "polygon");
    // Counted from 1 within the file. SampleFeatures uses the same number, so a sample can be
    // matched to its polygon by "polygon", together with "file" in a layer of several.
    properties.Number("polygon", static_cast<double>(p + 1));
    AddHeaderValues(polygon.statement, properties);
    properties.Number("points", static_cast<double>(polygon.places.size()));
    properties.Number("area_x", static_cast<double>(polygon.area.Xarea));
    properties.Number("area_y", static_cast<double>(polygon.area.Yarea));
    features.push_back(Feature(GeometryOf(ground), properties));
    point_count += polygon.places.size();
  }
  return point_count;
}

// A point feature for each polygon point's tile sample, at the sample's centre.
void SampleFeatures(const ExportPoints& read, const Members& naming, std::vector<std::string>& features) {
  const SourcePoints& points = read.points;
  // Runs over the heights and not the polygons, so without --samples the loop body is not entered.
  for (std::size_t p = 0; p < read.sample_heights.size(); ++p) {
    const SourcePolygon& polygon = points.polygons[p];
    for (std::size_t i = 0; i < polygon.places.size(); ++i) {
      const korvante::SamplePlace& place = polygon.places[i];
      // A place holds just the tile's number; the name, needed for the position and the "tile"
      // property, is looked up among the tiles of this file.
      const NeededTile& tile = TileNumbered(points.tiles, place.tile);
      const TileSample sample = SampleOf(place);
      LonLat centre = CentreOf(sample, tile);
      centre.height = read.sample_heights[p][i];
      Members properties = naming;
      properties.String("kind", "sample");
      properties.Number("polygon", static_cast<double>(p + 1));
      properties.Number("point", static_cast<double>(i + 1));
      // The point's own coordinates as read from the file, whereas the geometry is the centre of
      // the sample, so the two need not mark the same spot.
      properties.Number("x", static_cast<double>(polygon.xy[i].Xp));
      properties.Number("y", static_cast<double>(polygon.xy[i].Yp));
      properties.String("tile", tile.name);
      properties.Number("row", sample.row);
      properties.Number("column", sample.column);
      properties.Number("height", static_cast<double>(read.sample_heights[p][i]));
      features.push_back(Feature("{\"type\": \"Point\", \"coordinates\": " + PositionText(centre) + "}",
                                 properties));
    }
  }
}

// "N points", and with --samples ", N samples".
std::string CountsText(const ExportJob& job, std::size_t point_count) {
  std::string text = std::to_string(point_count) + (point_count == 1 ? " point" : " points");
  // Each point reads one sample, so the point count serves for both numbers.
  if (job.samples) text += ", " + std::to_string(point_count) + (point_count == 1 ? " sample" : " samples");
  return text;
}

// What a file gave: its cell and its counts, as the console tells them.
std::string FileLine(const ExportJob& job, const ExportPoints& read, bool found, std::size_t point_count) {
  // With corner values 3 and 5, one LWM2 polygon and four points, the line is "cell 3/5, 1 LWM2
  // polygon, 4 points".
  const SourcePoints& points = read.points;
  std::string line = found ? "cell " + ShortestText(static_cast<double>(points.cell.XCell1)) + "/" +
                                 ShortestText(static_cast<double>(points.cell.YCell1))
                           : std::string("no cell statement (corner 0, 0)");
  line += ", " + std::to_string(points.polygons.size()) + (read.lwm2 ? " LWM2" : " LWM3") +
          (points.polygons.size() == 1 ? " polygon, " : " polygons, ");
  return line + CountsText(job, point_count);
}

// The features of one file, with the names of its cell and file where the layer holds
// several; its line for the console, and its counts added to the layer's.
std::string FileFeatures(const ExportJob& job, const ExportFile& file, bool named, std::string& line,
                         std::size_t& polygons, std::size_t& points) {
  // Stays empty for a single file outside a batch, whose features then start with "kind".
  Members naming;
  if (named) {
    naming.String("cell", file.cell);
    naming.String("file", file.file);
  }
  const ExportPoints read = ReadExportPoints(job, file.file);
  const bool found = !NoCellFound(read.points.cell);
  // A picture or any other file reads as an LWM file without a single statement: a layer
  // of nothing would hide that the wrong file was given.
  if (!found && read.points.polygons.empty()) {
    // Both must be absent: polygons without a cell statement are exported with a note, and a cell
    // without polygons as its outline alone.
    Failed(file.file + ": not an LWM source: it holds no lwmcellid statement and no LWM2 or LWM3 polygon");
  }
  std::vector<std::string> features = {CellFeature(read.points.cell, found, naming)};
  const std::size_t point_count = PolygonFeatures(read.points, naming, features);
  SampleFeatures(read, naming, features);
  line = FileLine(job, read, found, point_count);
  // Added, not assigned: the two counters run on over all files of the layer, while `line`
  // describes this file.
  polygons += read.points.polygons.size();
  points += point_count;
  std::string text;
  // Separators go between features and not at the ends; WriteExport puts the one between files.
  // The cell feature is there for every file, so the text is not empty and no stray comma arises.
  for (const std::string& feature : features) text += (text.empty() ? "" : ",\n") + feature;
  return text;
}

}  // namespace

std::vector<LonLat> CellOutline(const korvante::CellOrigin& cell) {
  const double west = static_cast<double>(cell.XGeo1), north = static_cast<double>(cell.YGeo1);
  const double east = west + korvante::kCellWidth, south = north - korvante::kCellHeight;
  // North-west, south-west, south-east, north-east: counter-clockwise with north up. The first
  // corner is not repeated at the end.
  return {{west, north, {}}, {west, south, {}}, {east, south, {}}, {east, north, {}}};
}

// One file at a time: the layer is written as it is read, so that a batch of many
// large cells needs no more memory than its largest.
int WriteExport(const ExportJob& job, Console& console) {
  if (job.files.empty()) Failed(Shown(job.out) + ": no file to export");
  for (const ExportFile& file : job.files) {
    // Checked for all files before the output is opened, since with --force the finished layer
    // would otherwise replace one of its own sources.
    if (IsFileTheProgramReads(job.out, file.file)) {
      Failed(Shown(job.out) + ": is " + file.file + " itself; give another output name");
    }
  }
  NewFile out(job.out, job.force);
  // A batch names its features even when it has one file, so its layers have the same properties
  // whatever the number of cells.
  const bool named = job.files.size() > 1 || job.batch.has_value();
  const auto write = [&out](const std::string& text) {
    out.Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };
  write("{\"type\": \"FeatureCollection\", \"features\": [\n");
  std::vector<std::string> lines;
  std::size_t polygons = 0, points = 0;
  for (const ExportFile& file : job.files) {
    std::string line;
    const std::string features = FileFeatures(job, file, named, line, polygons, points);
    // `lines` doubles as the marker for the first file, so a file's line must be added after its
    // features are written; added before, the first file would get a leading comma and break the
    // JSON.
    write((lines.empty() ? "" : ",\n") + features);
    lines.push_back(line);
  }
  write("\n]}\n");
  // Reached once the closing brackets are written. An exception from any file leaves the function
  // earlier, so an incomplete layer is not committed.
  out.Commit();
  if (!named) {
    console.Out(job.files[0].file + " -> " + Shown(job.out) + ": " + lines[0]);
    return kExitOk;
  }
  // One line was stored per file in the order of job.files, so the same index fits both lists.
  for (std::size_t i = 0; i < lines.size(); ++i) console.Out(job.files[i].file + ": " + lines[i]);
  // The closing line gives the layer's totals: two files with 3 and 4 polygons end in "2 files ->
  // ", the output's name and "7 polygons", then the points.
  console.Out(std::to_string(job.files.size()) + (job.files.size() == 1 ? " file -> " : " files -> ") + Shown(job.out) + ": " + std::to_string(polygons) +
              (polygons == 1 ? " polygon, " : " polygons, ") + CountsText(job, points));
  return kExitOk;
}

}  // namespace korvante::tiles
