// PNG files: signature, IHDR, one IDAT with a zlib stream of stored blocks, IEND. The
// file is built in one string of its final size; the pixels are copied into it once.
#include "png.h"

#include <algorithm>
#include <array>

namespace korvante::tiles {

namespace {

// CRC-32 (polynomial 0xEDB88320) one byte at a time through a table made at start.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

void PutBig32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Length, type, data and the CRC of type and data.
void PutChunk(std::string& out, const char (&type)[5], const std::string& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.append(type, 4);
  out += data;
  PutBig32(out, Crc32(Bytes(out) + from, out.size() - from));
}

// The image data as PNG rows, a filter byte 0 (bytes as they are) before each row of the
// picture, handed out piece by piece so that it is never copied whole.
class RowBytes {
 public:
  explicit RowBytes(const Picture& picture)
      : rgb_(reinterpret_cast<const char*>(picture.rgb.data())),
        row_(3 * static_cast<std::size_t>(picture.width)),
        size_((row_ + 1) * static_cast<std::size_t>(picture.height)) {}
  std::size_t Size() const { return size_; }
  // Appends the next `n` bytes to `out`.
  void AppendTo(std::string& out, std::size_t n) {
    while (n > 0) {
      const std::size_t y = at_ / (row_ + 1);
      const std::size_t x = at_ % (row_ + 1);
      if (x == 0) {
        out += '\0';
        ++at_;
        --n;
        continue;
      }
      const std::size_t take = std::min(n, row_ + 1 - x);
      out.append(rgb_ + y * row_ + (x - 1), take);
      at_ += take;
      n -= take;
    }
  }

 private:
  const char* rgb_;
  std::size_t row_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The IDAT chunk: a zlib stream of stored blocks of at most 65535 bytes, written
// straight into `out`, and its CRC.
void PutImageData(std::string& out, const Picture& picture) {
  constexpr std::size_t kBlock = 65535;
  RowBytes raw(picture);
  const std::size_t blocks = std::max<std::size_t>(1, (raw.Size() + kBlock - 1) / kBlock);
  const std::size_t zlib_size = 2 + 5 * blocks + raw.Size() + 4;
  out.reserve(out.size() + zlib_size + 12 + 12);
  PutBig32(out, static_cast<std::uint32_t>(zlib_size));
  const std::size_t chunk = out.size();
  out += "IDAT";
  out += '\x78';  // deflate, 32 KiB window
  out += '\x01';  // no dictionary, fastest; 0x7801 is a multiple of 31
  std::uint32_t adler = 1;
  std::size_t left = raw.Size();
  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t size = std::min(kBlock, left);
    out += static_cast<char>(block + 1 == blocks ? 1 : 0);  // BFINAL, BTYPE 00: stored
    const auto length = static_cast<std::uint16_t>(size);
    const auto complement = static_cast<std::uint16_t>(~length);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(complement & 0xFF);
    out += static_cast<char>(complement >> 8);
    const std::size_t from = out.size();
    raw.AppendTo(out, size);
    adler = Adler32(Bytes(out) + from, size, adler);
    left -= size;
  }
  PutBig32(out, adler);
  PutBig32(out, Crc32(Bytes(out) + chunk, out.size() - chunk));
}

}  // namespace

std::uint32_t Crc32(const unsigned char* bytes, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(const unsigned char* bytes, std::size_t size, std::uint32_t adler) {
  constexpr std::uint32_t kMod = 65521;
  // 5552 bytes is the most that can be summed before the 32-bit sums could overflow.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  while (size > 0) {
    const std::size_t run = std::min(size, kRun);
    for (std::size_t i = 0; i < run; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= kMod;
    b %= kMod;
    bytes += run;
    size -= run;
  }
  return b << 16 | a;
}

std::string EncodePng(const Picture& picture) {
  std::string header;
  PutBig32(header, static_cast<std::uint32_t>(picture.width));
  PutBig32(header, static_cast<std::uint32_t>(picture.height));
  header += '\x08';  // 8 bits a sample
  header += '\x02';  // RGB
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutImageData(png, picture);
  PutChunk(png, "IEND", std::string());
  return png;
}

}  // namespace korvante::tiles
