// Speed of the CRC-32 that korvante-tiles takes of every batch source and output: the
// tool's own Crc32 (libdeflate's where the build found it, zlib's otherwise), and beside
// it zlib's and, where the build found it, libdeflate's, called straight. The same bytes
// for all, in blocks of the size the tool reads (256 KiB), best of the rounds; the
// libraries take turns within each round, so that a slow spell of a shared machine falls
// on all of them. Every one must give the same value.
//
//   crc_speed [MEGABYTES [ROUNDS]]      (default 64 MB, 9 rounds)
#include <zlib.h>

#if KORVANTE_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/checksum.h"

namespace {

constexpr std::size_t kBlock = 256 * 1024;

using Crc = std::uint32_t (*)(std::uint32_t, const char*, std::size_t);

std::uint32_t Tool(std::uint32_t crc, const char* data, std::size_t size) {
  return korvante::tiles::Crc32(crc, std::span<const char>(data, size));
}

std::uint32_t Zlib(std::uint32_t crc, const char* data, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

#if KORVANTE_BENCH_LIBDEFLATE
std::uint32_t Libdeflate(std::uint32_t crc, const char* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}
#endif

struct Candidate {
  const char* name;
  Crc crc;
  double best = 0;
  std::uint32_t value = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 64;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  if (argc > 3 || megabytes <= 0 || rounds <= 0) {
    std::fputs("usage: crc_speed [MEGABYTES [ROUNDS]]\n", stderr);
    return 2;
  }
  // Bytes that look like a source's text, not zeros: a fixed pseudo-random walk.
  std::vector<char> bytes(static_cast<std::size_t>(megabytes) * 1000 * 1000);
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(' ' + (state >> 16) % 64);
  }
  std::vector<Candidate> candidates = {{"the tool's Crc32", Tool}, {"zlib crc32_z", Zlib}};
#if KORVANTE_BENCH_LIBDEFLATE
  candidates.push_back({"libdeflate_crc32", Libdeflate});
#endif
  for (int round = 0; round < rounds; ++round) {
    for (Candidate& candidate : candidates) {
      const auto start = std::chrono::steady_clock::now();
      std::uint32_t crc = 0;
      for (std::size_t at = 0; at < bytes.size(); at += kBlock)
        crc = candidate.crc(crc, bytes.data() + at, std::min(kBlock, bytes.size() - at));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (round == 0 || seconds < candidate.best) candidate.best = seconds;
      candidate.value = crc;
    }
  }
  std::printf("CRC-32 of %ld MB in blocks of %zu KiB, best of %d rounds\n", megabytes, kBlock / 1024, rounds);
  const double zlib = candidates[1].best;
  for (const Candidate& candidate : candidates) {
    std::printf("  %-18s %8.0f MB/s  %5.2fx zlib  %08x\n", candidate.name,
                static_cast<double>(bytes.size()) / candidate.best / 1e6, zlib / candidate.best,
                candidate.value);
  }
  for (const Candidate& candidate : candidates) {
    if (candidate.value != candidates[0].value) {
      std::fprintf(stderr, "crc_speed: %s gives %08x, the tool %08x\n", candidate.name, candidate.value,
                   candidates[0].value);
      return 1;
    }
  }
#if !KORVANTE_BENCH_LIBDEFLATE
  std::puts("  (libdeflate not found by this build: the tool's CRC-32 is zlib's)");
#endif
  return 0;
}
