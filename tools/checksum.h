// The CRC-32 that batch records for sources and outputs: the one of zlib and gzip
// (reflected polynomial 0xEDB88320), taken over bytes as they arrive.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvante::tiles {

// The CRC-32 of no bytes, where every checksum starts.
inline constexpr std::uint32_t kCrc32Start = 0;

// `crc` continued over `bytes`: pieces taken one after the other give the value of one
// pass over them all, the same value as zlib's crc32.
std::uint32_t Crc32(std::uint32_t crc, std::span<const char> bytes);

// The checksum as a record holds it: eight lower-case hexadecimal digits.
std::string Crc32Text(std::uint32_t crc);

}  // namespace korvante::tiles
