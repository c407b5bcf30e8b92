// The floor for ReadDem's per-point cost: every point placed in the tiles with the
// sampling arithmetic (Xpos and Ypos stored as singles, the floors, the clamping to the
// open tiles, the even position moved on) and its sample read from the four tiles held
// in memory, with nothing else around it. Written apart from the program on purpose.
//
//   sample_loop POINTS DEM1 DEM2 DEM3 DEM4
//
// POINTS (from make_source.py points): Xoffs and Yoffs as two little-endian singles,
// then per point four little-endian 16-bit whole numbers Xarea, Yarea, Xp, Yp. Prints
// the number of points, the seconds the loop took, the sum of the heights (so the reads
// cannot be left out, and ReadDem's heights can be checked against it).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr double kRows = 1201;
constexpr double kRowBytes = 2402;
constexpr std::size_t kTileBytes = 1201 * 2402;

struct Point {
  float Xarea, Yarea, Xp, Yp;
};

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool ReadFile(const char* name, std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  unsigned char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

float Single(const unsigned char* p) {
  std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                       static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

float Short(const unsigned char* p) {
  return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s POINTS DEM1 DEM2 DEM3 DEM4\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> raw;
  if (!ReadFile(argv[1], raw) || raw.size() < 8 || (raw.size() - 8) % 8 != 0) {
    std::fprintf(stderr, "%s: not a points file\n", argv[1]);
    return 1;
  }
  const float Xoffs = Single(raw.data());
  const float Yoffs = Single(raw.data() + 4);
  std::vector<Point> points;
  for (std::size_t at = 8; at < raw.size(); at += 8)
    points.push_back(Point{Short(&raw[at]), Short(&raw[at + 2]), Short(&raw[at + 4]), Short(&raw[at + 6])});
  std::vector<unsigned char> tiles[4];
  for (int i = 0; i < 4; ++i) {
    if (!ReadFile(argv[2 + i], tiles[i]) || tiles[i].size() != kTileBytes) {
      std::fprintf(stderr, "%s: not a whole tile\n", argv[2 + i]);
      return 1;
    }
  }
  const bool east_open = static_cast<double>(Xoffs) + 0.46875 > 1.0;
  const bool south_open = static_cast<double>(Yoffs) + 0.3515625 > 1.0;
  long long sum = 0;
  const double start = Now();
  for (const Point& p : points) {
    const float Xpos = static_cast<float>((static_cast<double>(p.Xp) / 256 + static_cast<double>(p.Xarea)) * 0.46875 / 32);
    const float Ypos = static_cast<float>((static_cast<double>(p.Yp) / 256 + static_cast<double>(p.Yarea)) * 0.3515625 / 32);
    double row = std::floor((static_cast<double>(Ypos) + static_cast<double>(Yoffs)) * kRows);
    double column_byte = std::floor((static_cast<double>(Xpos) + static_cast<double>(Xoffs)) * kRowBytes);
    row = std::clamp(row, 0.0, south_open ? 2 * kRows - 1 : kRows - 1);
    column_byte = std::clamp(column_byte, 0.0, east_open ? 2 * kRowBytes - 1 : kRowBytes - 1);
    const bool south = row >= kRows;
    const bool east = column_byte >= kRowBytes;
    const int tile = (east ? 1 : 0) + (south ? 2 : 0);
    auto pos = static_cast<std::uint64_t>((south ? row - kRows : row) * kRowBytes +
                                          (east ? column_byte - kRowBytes : column_byte));
    if (pos % 2 == 0) ++pos;  // 1-based: an even position is a sample's second byte
    const unsigned char* sample = tiles[tile].data() + (pos - 1);
    sum += static_cast<long long>(Short(sample));
  }
  const double seconds = Now() - start;
  std::printf("%zu %.6f %lld\n", points.size(), seconds, sum);
  return 0;
}
