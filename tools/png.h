// A PNG writer of the tool's own: 8-bit RGB, no interlace, the image data in a zlib
// stream of stored (uncompressed) deflate blocks. Any PNG reader opens it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvante::tiles {

// An RGB picture, three bytes a pixel, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  Picture(int w, int h) : width(w), height(h), rgb(3 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
  unsigned char* At(int x, int y) {
    return &rgb[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x))];
  }
};

// The checksums of the format: CRC-32 of the chunks (continuing from `crc`) and
// Adler-32 of the zlib stream (continuing from `adler`).
std::uint32_t Crc32(const unsigned char* bytes, std::size_t size, std::uint32_t crc = 0);
std::uint32_t Adler32(const unsigned char* bytes, std::size_t size, std::uint32_t adler = 1);

// The whole PNG file of `picture`.
std::string EncodePng(const Picture& picture);

}  // namespace korvante::tiles
