// CRC-32 by libdeflate where the build found it (several times faster, by carry-less
// multiplication), by zlib otherwise; both give the same values.
#include "common/checksum.h"

#if KORVANTE_CRC32_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

#include <vector>

#include "common/files.h"
#include "common/tool.h"
#include "platform/platform.h"

namespace korvante::tiles {

namespace fs = std::filesystem;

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

bool FileChecksum(const fs::path& file, std::uint64_t& size, std::string& crc32, korvante::Failure* why) {
  const korvante::platform::Opened opened = korvante::platform::OpenExisting(Shown(file));
  if (opened.failure != korvante::Failure::None) {
    if (why != nullptr) *why = opened.failure;
    return false;
  }
  std::vector<char> buffer(256 * 1024);
  Checksum checksum;
  bool read = true;
  for (;;) {
    korvante::Failure failure = korvante::Failure::None;
    const long long got = korvante::platform::ReadSome(opened.handle, buffer.data(), buffer.size(), failure);
    if (got < 0) {
      read = false;
      if (why != nullptr) *why = failure;
    }
    if (got <= 0) break;
    checksum.Add(std::span<const char>(buffer.data(), static_cast<std::size_t>(got)));
  }
  korvante::platform::Close(opened.handle);
  if (!read) return false;
  size = checksum.size();
  crc32 = checksum.Text();
  return true;
}

}  // namespace korvante::tiles
