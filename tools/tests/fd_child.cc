// A stand-in for korvante in the batch's tests: it writes the descriptors it was started
// with into its console (a child of the batch is to have 0, 1 and 2 alone), and ends as a
// run of korvante ends, naming the output it wrote.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 3;
  const int own = dirfd(dir);
  std::string list;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::atoi(name.c_str()) == own) continue;
    list += " " + name;
  }
  closedir(dir);
  std::FILE* output = std::fopen("OUTPUT.ASM", "wbx");
  if (output == nullptr) return 4;
  std::fputs("        LWMFileHeader 513, 1\r\n", output);
  std::fclose(output);
  std::printf("descriptors:%s\n           OUTPUT is to file  :OUTPUT.ASM\n", list.c_str());
  return 0;
}
