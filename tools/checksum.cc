// CRC-32 by libdeflate where the build found it (several times faster, by carry-less
// multiplication), by zlib otherwise; both give the same values.
#include "checksum.h"

#if KORVANTE_CRC32_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

#include "tile_io.h"

namespace korvante::tiles {

std::uint32_t Crc32(std::uint32_t crc, std::span<const char> bytes) {
  // Both libraries start afresh at 0 when handed no buffer, as an empty span may be.
  if (bytes.empty()) return crc;
#if KORVANTE_CRC32_LIBDEFLATE
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
#else
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
#endif
}

std::string Crc32Text(std::uint32_t crc) { return HexText(crc); }

}  // namespace korvante::tiles
