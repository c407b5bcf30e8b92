// The I/O floor for one conversion, in one process as the program is: the source read
// three times and two files of its size written, in page-aligned blocks of 256 KiB as
// the program's, in the pattern of the passes (a scan; source to the first file; again
// to the second).
//
//   io_floor SOURCE OUT1 OUT2
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

alignas(4096) char buffer[256 * 1024];

bool Copy(const char* from, const char* to) {
  int in = open(from, O_RDONLY);
  if (in < 0) return false;
  int out = -1;
  if (to != nullptr) {
    out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return false;
  }
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    if (out >= 0) {
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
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
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE OUT1 OUT2\n", argv[0]);
    return 2;
  }
  if (!Copy(argv[1], nullptr) || !Copy(argv[1], argv[2]) || !Copy(argv[1], argv[3])) {
    std::perror(argv[0]);
    return 1;
  }
  return 0;
}
