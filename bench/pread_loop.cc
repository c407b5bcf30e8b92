// The floor for ReadDem's per-point cost: the same positioned two-byte reads on the
// same four open tiles, with nothing else around them.
//
//   pread_loop OFFSETS DEM1 DEM2 DEM3 DEM4
//
// OFFSETS holds one record per point, two little-endian 32-bit words: the tile (1..4)
// and the 0-based byte offset read. Prints the number of reads, the seconds the read
// loop took, and a checksum of the heights (so the reads cannot be left out).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Read {
  std::uint32_t tile;
  std::uint32_t offset;
};

std::uint32_t Word(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s OFFSETS DEM1 DEM2 DEM3 DEM4\n", argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<Read> reads;
  unsigned char rec[8];
  while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
    Read r{Word(rec), Word(rec + 4)};
    if (r.tile < 1 || r.tile > 4) {
      std::fprintf(stderr, "%s: bad tile %u\n", argv[1], r.tile);
      return 1;
    }
    reads.push_back(r);
  }
  std::fclose(f);
  int fds[4];
  for (int i = 0; i < 4; ++i) {
    fds[i] = open(argv[2 + i], O_RDONLY);
    if (fds[i] < 0) {
      std::perror(argv[2 + i]);
      return 1;
    }
  }
  long long sum = 0;
  const double start = Now();
  for (const Read& r : reads) {
    unsigned char b[2];
    if (pread(fds[r.tile - 1], b, 2, static_cast<off_t>(r.offset)) != 2) {
      std::fprintf(stderr, "short read at tile %u offset %u\n", r.tile, r.offset);
      return 1;
    }
    sum += static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
  }
  const double seconds = Now() - start;
  std::printf("%zu %.6f %lld\n", reads.size(), seconds, sum);
  for (int fd : fds) close(fd);
  return 0;
}
