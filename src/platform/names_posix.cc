// Names on POSIX: DOS-style names mapped onto paths, and an existing file's name found
// without regard to A-Z case.
#include "platform/platform.h"
#include "platform/posix_host.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace korvante::platform {
namespace {

bool IsAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
unsigned char AsciiLower(unsigned char c) {
  return IsAsciiUpper(c) ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(static_cast<unsigned char>(a[i])) !=
        AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` whose name equals `component` but for A-Z case: the exact
// spelling wins, otherwise the first match in byte order. Empty when there is none.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!EqualIgnoringAsciiCase(name, component)) continue;
    if (name == component) {
      best = component;
      break;
    }
    if (best.empty() || name < best) best = std::string(name);
  }
  ::closedir(dir);
  return best;
}

}  // namespace

namespace posix {

std::string ResolveExisting(const std::string& path) {
  if (path.empty() || PathExists(path)) return path;
  std::string resolved;
  std::size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(pos, slash - pos);
    const bool last = slash == path.size();
    if (!component.empty()) {
      std::string candidate = resolved + component;
      if (component != "." && component != ".." && !PathExists(candidate)) {
        std::string match = MatchInDirectory(resolved, component);
        if (match.empty()) return path;  // nothing matches: the exact path fails as it is
        candidate = resolved + match;
      }
      resolved = candidate;
    }
    if (last) break;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

bool ParentMissing(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  struct stat st;
  return ::stat(path.substr(0, slash).c_str(), &st) != 0;
}

}  // namespace posix

std::string HostPath(std::string_view name) {
  std::string path(name);
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    path.erase(0, 2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string NameOfAnswer(std::string_view answer) { return std::string(answer); }

bool ArgumentsHoldPatterns() { return false; }

}  // namespace korvante::platform
