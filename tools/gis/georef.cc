// georef: the two small files beside a tile that let GIS tools (GDAL's ESRI .hdr
// reader, and QGIS through it) open the tile as it is, placed on the map.
#include "gis/gis.h"

#include <filesystem>
#include <string>
#include <vector>

#include "common/tool.h"
#include "tile/tile.h"

namespace korvante::tiles {

const std::string_view kGeorefHelp =
    "usage: korvante-tiles georef [--force] TILE...\n"
    "\n"
    "Writes beside each tile the files that GDAL's ESRI .hdr reader takes to open\n"
    "it as it is (gdalinfo, gdallocationinfo, QGIS): NAME.hdr, the layout (1201 x\n"
    "1201 signed 16-bit samples, low byte first, no-data -32768, sample (0, 0)\n"
    "centred on the tile's north-west corner, 1/1200 degree apart), and NAME.prj,\n"
    "the coordinate system (WGS 84 longitude and latitude). N44W072B.DEM gets\n"
    "N44W072B.hdr and N44W072B.prj.\n"
    "\n"
    "options:\n"
    "  --force     replace an existing NAME.hdr or NAME.prj\n"
    "  -h, --help  show this text\n"
    "\n"
    "The tile is only read, and korvante reads it as before. Its name says where it\n"
    "lies; a file of another size than 2884802 bytes is refused. Each tile that\n"
    "fails is reported; the others are still done.";

namespace {

// ULXMAP and ULYMAP are the centre of the first sample, which lies on the corner.
std::string HeaderText(const TileCorner& corner) {
  // The grid spacing as the shortest text that reads back as the same double.
  const std::string spacing = ShortestText(1.0 / (kTileSide - 1));
  return "BYTEORDER      I\n"
         "LAYOUT         BIL\n"
         "NROWS          1201\n"
         "NCOLS          1201\n"
         "NBANDS         1\n"
         "NBITS          16\n"
         "PIXELTYPE      SIGNEDINT\n"
         "BANDROWBYTES   2402\n"
         "TOTALROWBYTES  2402\n"
         "BANDGAPBYTES   0\n"
         "NODATA         -32768\n"
         "ULXMAP         " + std::to_string(corner.lon) + "\n" +
         "ULYMAP         " + std::to_string(corner.lat + 1) + "\n" +
         "XDIM           " + spacing + "\n" +
         "YDIM           " + spacing + "\n";
}

// WGS 84 in the ESRI form of the coordinate system text, as GDAL writes it itself.
constexpr std::string_view kWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]\n";

void Put(NewFile& file, std::string_view text) {
  file.Write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void GeorefOne(const std::filesystem::path& tile, bool force, Console& console) {
  const TileCorner corner = CornerOfTile(tile);
  {
    InputFile input(tile);
    RefuseWrongSize(input, tile);
  }
  const std::filesystem::path header = std::filesystem::path(tile).replace_extension(".hdr");
  const std::filesystem::path system = std::filesystem::path(tile).replace_extension(".prj");
  // Both are refused before either is written, so a refusal leaves the pair as it was.
  NewFile header_file(header, force);
  NewFile system_file(system, force);
  Put(header_file, HeaderText(corner));
  Put(system_file, kWgs84);
  header_file.Commit();
  system_file.Commit();
  console.Out(Shown(tile) + " -> " + Shown(header) + ", " + Shown(system));
}

}  // namespace

int RunGeoref(Args args, Console& console) {
  const FileArgs read = ReadFileArgs(args, {.force = true});
  if (read.files.empty()) UsageError("no tile given");
  return ForEachInput("georef", read.files, console,
                      [&](const std::filesystem::path& tile) { GeorefOne(tile, read.force, console); });
}

}  // namespace korvante::tiles
