// Failures, console lines and argument reading shared by the subcommands of the tile tool.
#include "common/tool.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/files.h"
#include "platform/platform.h"

namespace korvante::tiles {

void UsageError(std::string message) { throw ToolError{kExitUsage, std::move(message)}; }

void Failed(std::string message) { throw ToolError{kExitFailed, std::move(message)}; }

namespace {

void WriteLine(std::FILE* stream, std::string& kept, bool echo, std::string_view line) {
  if (!echo) {
    kept.append(line);
    kept.push_back('\n');
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

void Console::Out(std::string_view line) { WriteLine(stdout, out, echo, line); }

void Console::Err(std::string_view line) { WriteLine(stderr, err, echo, line); }

std::string ShortestText(double value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

bool ReadWhole(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  // from_chars takes no blanks, no '+' and no locale: exactly the digits we accept.
  std::int64_t read = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, read, 10);
  if (text.empty() || error != std::errc() || stop != end || read < min || read > max) {
    return false;
  }
  value = read;
  return true;
}

namespace {

// A character of a name: a code point, or a byte that is no part of well-formed UTF-8,
// kept apart from every code point so that it matches only itself.
using NameChar = char32_t;
constexpr NameChar kLoneByte = 0x110000;

std::vector<NameChar> CharsOf(std::string_view text) {
  std::vector<NameChar> chars;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    NameChar code = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned next = at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (length == 0 || overlong || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
      chars.push_back(kLoneByte + lead);
      ++at;
      continue;
    }
    chars.push_back(code);
    at += length;
  }
  return chars;
}

// The capital of a letter as Windows compares names: the small letters of ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic; every other character is its own.
NameChar Capital(NameChar c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs of capital and small, the capital first, with the run from
  // U+0139 and the one from U+0179 a place later; U+0131, U+0138, U+0149 and U+017F stand
  // alone.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~NameChar{1};
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) == 0 ? c - 1 : c;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

bool IsSeparator(char c) {
  // Windows takes both; a POSIX name holds no patterns the tool expands.
  return c == '/' || c == '\\';
}

// Where the last part of a file argument starts: behind its last separator, or behind a
// drive's colon ("C:*.ASM").
std::size_t LastPartStart(std::string_view arg) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < arg.size(); ++i)
    if (IsSeparator(arg[i]) || (i == 1 && arg[i] == ':')) start = i + 1;
  return start;
}

bool HasPatternChar(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

}  // namespace

bool NameMatches(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  const std::vector<NameChar> p = CharsOf(pattern);
  const std::vector<NameChar> n = CharsOf(name);
  // One pass with a return to the last '*': each '*' only ever takes one more character,
  // so no pattern costs more than the product of the lengths.
  std::size_t pi = 0;
  std::size_t ni = 0;
  std::size_t star = p.size();
  std::size_t star_name = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      star_name = ni;
    } else if (pi < p.size() && (p[pi] == '?' || Capital(p[pi]) == Capital(n[ni]))) {
      ++pi;
      ++ni;
    } else if (star < p.size()) {
      pi = star + 1;
      ni = ++star_name;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool HoldsPattern(std::string_view arg) { return HasPatternChar(arg); }

std::vector<std::string> ExpandPattern(std::string_view pattern) {
  const std::size_t start = LastPartStart(pattern);
  const std::string_view folder = pattern.substr(0, start);
  const std::string_view last = pattern.substr(start);
  if (HasPatternChar(folder)) {
    UsageError("only the last part of a name may hold * or ?, not the folder in " + std::string(pattern));
  }
  std::vector<std::string> names;
  if (const int error = platform::ListFolder(folder, names)) {
    const std::string shown = folder.empty() ? std::string(".") : std::string(folder);
    UsageError("no file matches " + std::string(pattern) + ": the folder " + shown + " cannot be read: " +
               platform::HostErrorWords(error));
  }
  std::vector<std::string> matches;
  for (const std::string& name : names)
    if (NameMatches(last, name)) matches.push_back(std::string(folder) + name);
  if (matches.empty()) UsageError("no file matches " + std::string(pattern));
  std::sort(matches.begin(), matches.end());
  return matches;
}

bool ArgReader::Next() {
  if (!matches_.empty() && match_at_ + 1 < matches_.size()) {
    ++match_at_;
    return true;
  }
  matches_.clear();
  match_at_ = 0;
  ++at_;
  if (at_ >= args_.size()) return false;
  if (!operands_only_ && args_[at_] == "--") {
    operands_only_ = true;
    return Next();
  }
  if (!IsOption() && platform::ArgumentsHoldPatterns() && HoldsPattern(args_[at_])) {
    matches_ = ExpandPattern(args_[at_]);
  }
  return true;
}

bool ArgReader::NextOption(std::vector<std::string>& operands) {
  while (Next()) {
    if (IsOption()) return true;
    operands.emplace_back(Current());
  }
  return false;
}

bool ArgReader::IsOption() const {
  // A file a pattern matched is an operand, whatever its name starts with.
  if (!matches_.empty()) return false;
  std::string_view arg = Current();
  return !operands_only_ && arg.size() > 1 && arg[0] == '-';
}

std::string_view ArgReader::Value() {
  std::string_view option = Current();
  if (at_ + 1 >= args_.size()) UsageError("option " + std::string(option) + " needs a value");
  // A value may look like an option: "--base -5" is a negative base.
  ++at_;
  return args_[at_];
}

void ArgReader::Once(bool& given) const {
  if (given) UsageError("option " + std::string(Current()) + " given twice");
  given = true;
}

const std::string& ArgReader::ValueOnce(std::optional<std::string>& value) {
  bool given = value.has_value();
  Once(given);
  return value.emplace(Value());
}

void ArgReader::Unknown() const {
  UsageError("unknown option " + std::string(Current()));
}

FileArgs ReadFileArgs(Args args, FileOptions options) {
  FileArgs read;
  ArgReader reader(args);
  while (reader.Next()) {
    if (!reader.IsOption()) {
      read.files.push_back(PathOf(reader.Current()));
    } else if (options.force && reader.Current() == "--force") {
      read.force = true;
    } else if (options.out && reader.Current() == "-o") {
      if (read.out) UsageError("option -o given twice");
      read.out = PathOf(reader.Value());
    } else {
      reader.Unknown();
    }
  }
  return read;
}

int ForEachInput(std::string_view command, const std::vector<std::filesystem::path>& inputs, Console& console,
                 const std::function<void(const std::filesystem::path&)>& one) {
  int code = kExitOk;
  for (const std::filesystem::path& input : inputs) {
    try {
      one(input);
    } catch (const ToolError& error) {
      console.Err(std::string(kToolName) + " " + std::string(command) + ": " + error.message);
      code = kExitFailed;
    }
  }
  return code;
}

std::string HexText(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace korvante::tiles
