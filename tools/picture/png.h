// A PNG writer for the preview: 8-bit RGB, no interlace, every row Paeth-filtered and the
// image data deflated by zlib. Any PNG reader opens it.
#pragma once

#include <cstddef>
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

// The whole PNG file of `picture`; Failed() when zlib cannot compress it.
std::string EncodePng(const Picture& picture);

}  // namespace korvante::tiles
