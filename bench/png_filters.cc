// How the preview's PNG filter and zlib level were chosen: the rows of a PNG that
// korvante-tiles wrote, taken back out (inflated and unfiltered), then filtered again
// each way (none, Sub, Average, Paeth, and per row the one of the five with the least
// sum of absolute values) and deflated by zlib alone at levels 1, 2, 3 and 6. Prints
// each one's size as a share of a PNG of stored blocks of the same picture, and its
// deflate time on one core, best of the rounds.
//
//   png_filters PICTURE.png [ROUNDS]      (default 3 rounds)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

unsigned Big32(const Bytes& bytes, std::size_t at) {
  return static_cast<unsigned>(bytes[at]) << 24 | static_cast<unsigned>(bytes[at + 1]) << 16 |
         static_cast<unsigned>(bytes[at + 2]) << 8 | static_cast<unsigned>(bytes[at + 3]);
}

int Paeth(int left, int above, int corner) {
  const int p = left + above - corner;
  const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - corner);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? above : corner;
}

// The predictor of filter `type` for byte i of a row, from the raw bytes.
int Predict(int type, const unsigned char* row, const unsigned char* prior, std::size_t i) {
  const int left = i >= 3 ? row[i - 3] : 0, above = prior[i], corner = i >= 3 ? prior[i - 3] : 0;
  switch (type) {
    case 1: return left;
    case 2: return above;
    case 3: return (left + above) / 2;
    case 4: return Paeth(left, above, corner);
    case 0: return 0;
  }
  return 0;
}

void FilterRow(int type, const unsigned char* row, const unsigned char* prior, std::size_t width, unsigned char* out) {
  out[0] = static_cast<unsigned char>(type);
  for (std::size_t i = 0; i < width; ++i) out[i + 1] = static_cast<unsigned char>(row[i] - Predict(type, row, prior, i));
}

long SumOfAbsolutes(const unsigned char* filtered, std::size_t width) {
  long sum = 0;
  for (std::size_t i = 1; i <= width; ++i) sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  return sum;
}

// Every row filtered by `type`, or with -1 by the row's best of the five.
Bytes Filtered(const Bytes& raw, std::size_t row_bytes, std::size_t rows, int type) {
  Bytes out((row_bytes + 1) * rows);
  const Bytes zeros(row_bytes, 0);
  Bytes trial(row_bytes + 1);
  for (std::size_t y = 0; y < rows; ++y) {
    const unsigned char* row = raw.data() + y * row_bytes;
    const unsigned char* prior = y > 0 ? row - row_bytes : zeros.data();
    unsigned char* to = out.data() + y * (row_bytes + 1);
    if (type >= 0) {
      FilterRow(type, row, prior, row_bytes, to);
      continue;
    }
    long best = -1;
    for (int each = 0; each < 5; ++each) {
      FilterRow(each, row, prior, row_bytes, trial.data());
      const long sum = SumOfAbsolutes(trial.data(), row_bytes);
      if (best < 0 || sum < best) {
        best = sum;
        std::copy(trial.begin(), trial.end(), to);
      }
    }
  }
  return out;
}

bool Deflated(const Bytes& in, int level, std::size_t& size, double& seconds) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return false;
  Bytes out(deflateBound(&stream, static_cast<uLong>(in.size())));
  const auto start = std::chrono::steady_clock::now();
  stream.next_in = const_cast<unsigned char*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  size = stream.total_out;
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (argc < 2 || argc > 3 || rounds <= 0) {
    std::fputs("usage: png_filters PICTURE.png [ROUNDS]\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const Bytes png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Bytes compressed;
  std::size_t width = 0, height = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = Big32(png, at);
    const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
    if (at + 12 + length > png.size()) break;
    if (type == "IHDR") {
      width = Big32(png, at + 8);
      height = Big32(png, at + 12);
      if (png[at + 16] != 8 || png[at + 17] != 2) {
        std::fputs("png_filters: only 8-bit RGB pictures\n", stderr);
        return 1;
      }
    }
    if (type == "IDAT") compressed.insert(compressed.end(), png.begin() + static_cast<long>(at) + 8,
                                          png.begin() + static_cast<long>(at + 8 + length));
    at += 12 + length;
  }
  const std::size_t row_bytes = 3 * width;
  Bytes filtered((row_bytes + 1) * height);
  uLongf got = static_cast<uLongf>(filtered.size());
  if (width == 0 || uncompress(filtered.data(), &got, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
      got != filtered.size()) {
    std::fprintf(stderr, "png_filters: %s is not a PNG that this program reads\n", argv[1]);
    return 1;
  }
  // Unfiltered, each row from the one above it.
  Bytes raw(row_bytes * height);
  const Bytes zeros(row_bytes, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const unsigned char* in = filtered.data() + y * (row_bytes + 1);
    unsigned char* row = raw.data() + y * row_bytes;
    const unsigned char* prior = y > 0 ? row - row_bytes : zeros.data();
    for (std::size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<unsigned char>(in[i + 1] + Predict(in[0], row, prior, i));
  }
  // The first writer's file: signature, IHDR, one IDAT of stored blocks of at most
  // 65535 bytes (5 bytes of head each) in a zlib stream, IEND.
  const std::size_t data = (row_bytes + 1) * height;
  const double stored = static_cast<double>(8 + 25 + 12 + 2 + 5 * ((data + 65534) / 65535) + data + 4 + 12);
  const std::size_t others = png.size() - compressed.size();  // every chunk but the data, as written
  std::printf("%s: %zu x %zu pixels, stored %.0f bytes; share of stored, deflate time best of %d\n", argv[1], width,
              height, stored, rounds);
  const char* names[] = {"none", "Sub", "Average", "Paeth", "best of 5 per row"};
  const int types[] = {0, 1, 3, 4, -1};
  const int levels[] = {1, 2, 3, 6};
  std::printf("  %-18s", "filter");
  for (int level : levels) std::printf("      level %d      ", level);
  std::printf("\n");
  for (int k = 0; k < 5; ++k) {
    const Bytes rows = Filtered(raw, row_bytes, height, types[k]);
    std::printf("  %-18s", names[k]);
    for (int level : levels) {
      std::size_t size = 0;
      double best = 0;
      for (int round = 0; round < rounds; ++round) {
        double seconds = 0;
        if (!Deflated(rows, level, size, seconds)) {
          std::fputs("png_filters: deflate failed\n", stderr);
          return 1;
        }
        if (round == 0 || seconds < best) best = seconds;
      }
      std::printf("  %5.1f %% %6.3f s  ", 100.0 * static_cast<double>(size + others) / stored, best);
    }
    std::printf("\n");
  }
  return 0;
}
