// The height under a point, read from its tile on the tile's channel.
#include "dem/dem.h"

namespace korvante {

float SampleHeight(const PointXY& point, const DrawArea& area, const CellOrigin& cell,
                   bool east_open, bool south_open) {
  const SamplePlace at = LocateSample(point, area, cell, east_open, south_open);
  unsigned char bytes[2];
  ReadBytesAt(kTileChannels[at.tile - 1], at.ReadPos, bytes, places::kSampleRead);
  return HeightFromBytes(bytes[0], bytes[1]);
}

}  // namespace korvante
