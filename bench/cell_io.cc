// The unavoidable I/O of one NoDem run, in the cell's folder, for the batch benchmark:
// the first 256 KiB of SOURCE.ASM read (the cell scan stops early), the whole source
// read and TEMP1.TMP written, TEMP1.TMP read and OUTPUT.ASM written, in blocks of the
// program's size. Run where korvante would run, on no arguments.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

alignas(4096) char buffer[256 * 1024];

bool Copy(const char* from, const char* to, bool first_block_only) {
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
    for (ssize_t done = 0; out >= 0 && done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) return false;
      done += w;
    }
    if (first_block_only) break;
  }
  close(in);
  return out < 0 || close(out) == 0;
}

}  // namespace

int main() {
  if (!Copy("SOURCE.ASM", nullptr, true) || !Copy("SOURCE.ASM", "TEMP1.TMP", false) ||
      !Copy("TEMP1.TMP", "OUTPUT.ASM", false)) {
    std::perror("cell_io");
    return 1;
  }
  return 0;
}
