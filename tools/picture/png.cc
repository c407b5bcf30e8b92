// PNG files: signature, IHDR, the image data in IDAT chunks of at most kChunk bytes, IEND.
// Each row is filtered and handed to zlib as it is made, so no second copy of the picture
// is ever held; the file grows by compressed data only.
#include "picture/png.h"

#define ZLIB_CONST  // zlib's input pointer is then const, as the picture is
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "common/checksum.h"
#include "common/tool.h"

namespace korvante::tiles {

namespace {

// Measured on real terrain (bench/preview.sh): Paeth takes a quarter more off than no
// filter, and trying every filter per row gains under 0.1 % more. Level 2 keeps 2 x 2
// tiles of mountains well under a second; level 6 packs 2 % more and takes twice as long.
constexpr int kLevel = 2;
constexpr unsigned char kPaeth = 4;
constexpr std::size_t kChunk = 1 << 16;

void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

const unsigned char* Bytes(const std::string& text, std::size_t from) {
  return reinterpret_cast<const unsigned char*>(text.data()) + from;
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::string& out, const char (&type)[5], const unsigned char* data, std::size_t size) {
  PutBig32(out, static_cast<std::uint32_t>(size));
  const std::size_t from = out.size();
  out.append(type, 4);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  PutBig32(out, Crc32(kCrc32Start, std::span<const char>(out).subspan(from)));
}

// The neighbour (left, above or above-left) closest to left + above - above-left; ties
// in that order, as the format fixes them.
unsigned char PaethPredictor(int left, int above, int corner) {
  const int to_left = std::abs(above - corner);
  const int to_above = std::abs(left - corner);
  const int to_corner = std::abs(left + above - 2 * corner);
  if (to_left <= to_above && to_left <= to_corner) return static_cast<unsigned char>(left);
  return static_cast<unsigned char>(to_above <= to_corner ? above : corner);
}

// The filter byte and the row's bytes less their predictions; `above` is the row
// before, or nothing for the first row (the format counts it as zeros).
void FilterRow(const unsigned char* row, const unsigned char* above, std::size_t size, unsigned char* out) {
  out[0] = kPaeth;
  for (std::size_t i = 0; i < size; ++i) {
    const int up = above != nullptr ? above[i] : 0;
    const int left = i >= 3 ? row[i - 3] : 0;
    const int corner = i >= 3 && above != nullptr ? above[i - 3] : 0;
    out[i + 1] = static_cast<unsigned char>(row[i] - PaethPredictor(left, up, corner));
  }
}

// The zlib stream of the filtered rows, cut into IDAT chunks as its output fills.
class ImageData {
 public:
  explicit ImageData(std::string& png) : png_(png) {
    if (deflateInit(&stream_, kLevel) != Z_OK) Fail();
  }
  ~ImageData() { deflateEnd(&stream_); }
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  void Add(const unsigned char* bytes, std::size_t size) { Deflate(bytes, size, Z_NO_FLUSH); }
  void Finish() { Deflate(nullptr, 0, Z_FINISH); }

 private:
  void Deflate(const unsigned char* bytes, std::size_t size, int flush) {
    stream_.next_in = bytes;
    stream_.avail_in = static_cast<uInt>(size);
    while (true) {
      stream_.next_out = out_.data() + used_;
      stream_.avail_out = static_cast<uInt>(out_.size() - used_);
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) Fail();
      used_ = out_.size() - stream_.avail_out;
      const bool ended = result == Z_STREAM_END;
      if (used_ == out_.size() || (ended && used_ > 0)) {
        PutChunk(png_, "IDAT", out_.data(), used_);
        used_ = 0;
      }
      // Room left in the output means zlib has taken all the input it was given.
      if (ended || (flush == Z_NO_FLUSH && stream_.avail_out > 0)) return;
    }
  }
  [[noreturn]] void Fail() {
    Failed(std::string("cannot compress the picture: ") + (stream_.msg != nullptr ? stream_.msg : "out of memory"));
  }

  std::string& png_;
  z_stream stream_{};
  std::array<unsigned char, kChunk> out_{};
  std::size_t used_ = 0;
};

}  // namespace

std::string EncodePng(const Picture& picture) {
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(picture.width));
  PutBig32(header, static_cast<std::uint32_t>(picture.height));
  header += '\x08';  // 8 bits a sample
  header += '\x02';  // RGB
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", Bytes(header, 0), header.size());
  {
    ImageData data(png);
    const std::size_t row = 3 * static_cast<std::size_t>(picture.width);
    std::vector<unsigned char> filtered(row + 1);
    const unsigned char* above = nullptr;
    for (int y = 0; y < picture.height; ++y) {
      const unsigned char* pixels = picture.rgb.data() + static_cast<std::size_t>(y) * row;
      FilterRow(pixels, above, row, filtered.data());
      data.Add(filtered.data(), filtered.size());
      above = pixels;
    }
    data.Finish();
  }
  PutChunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace korvante::tiles
