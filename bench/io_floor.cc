// The I/O floor for one conversion, in one process as the program is: the source read
// three times and two files of its size written, in page-aligned blocks of 256 KiB as
// the program's, in the pattern of the passes (a scan; source to the first file; again
// to the second). Another block size, or a block that starts OFFSET bytes past a page,
// for block_sizes.sh.
//
//   io_floor SOURCE OUT1 OUT2 [BLOCK_KIB [OFFSET]]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr long kMaxBlockKib = 4096;
constexpr long kPage = 4096;

// Untouched pages cost nothing: only the block's own are faulted in.
alignas(kPage) char buffer[kMaxBlockKib * 1024 + kPage];

bool Copy(const char* from, const char* to, char* block, size_t size) {
  int in = open(from, O_RDONLY);
  if (in < 0) return false;
  int out = -1;
  if (to != nullptr) {
    out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return false;
  }
  for (;;) {
    ssize_t n = read(in, block, size);
    if (n < 0) return false;
    if (n == 0) break;
    if (out >= 0) {
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, block + done, static_cast<size_t>(n - done));
        if (w < 0) return false;
        done += w;
      }
    }
  }
  close(in);
  return out < 0 || close(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long kib = argc > 4 ? std::atol(argv[4]) : 256;
  const long offset = argc > 5 ? std::atol(argv[5]) : 0;
  if (argc < 4 || argc > 6 || kib <= 0 || kib > kMaxBlockKib || offset < 0 || offset >= kPage) {
    std::fprintf(stderr, "usage: %s SOURCE OUT1 OUT2 [BLOCK_KIB (1..%ld) [OFFSET (0..%ld)]]\n", argv[0],
                 kMaxBlockKib, kPage - 1);
    return 2;
  }
  char* block = buffer + offset;
  const size_t size = static_cast<size_t>(kib) * 1024;
  if (!Copy(argv[1], nullptr, block, size) || !Copy(argv[1], argv[2], block, size) ||
      !Copy(argv[1], argv[3], block, size)) {
    std::perror(argv[0]);
    return 1;
  }
  return 0;
}
