// The CRC-32 that batch records for sources and outputs: the one of zlib and gzip
// (reflected polynomial 0xEDB88320), taken over bytes as they arrive, and over a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "failure/failure.h"

namespace korvante::tiles {

// The CRC-32 of no bytes, where every checksum starts.
inline constexpr std::uint32_t kCrc32Start = 0;

// `crc` continued over `bytes`: pieces taken one after the other give the value of one
// pass over them all, the same value as zlib's crc32.
std::uint32_t Crc32(std::uint32_t crc, std::span<const char> bytes);

// The checksum as a record holds it: eight lower-case hexadecimal digits.
std::string Crc32Text(std::uint32_t crc);

// The size and CRC-32 of bytes given block by block, as the batch's record holds them.
class Checksum {
 public:
  void Add(std::span<const char> bytes) {
    crc_ = Crc32(crc_, bytes);
    size_ += bytes.size();
  }
  std::uint64_t size() const { return size_; }
  std::string Text() const { return Crc32Text(crc_); }

 private:
  std::uint32_t crc_ = kCrc32Start;
  std::uint64_t size_ = 0;
};

// CRC-32 and size of a file; false when it cannot be read, and then why in `why`.
bool FileChecksum(const std::filesystem::path& file, std::uint64_t& size, std::string& crc32,
                  korvante::Failure* why = nullptr);

}  // namespace korvante::tiles
