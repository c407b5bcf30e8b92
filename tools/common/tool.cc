// Failures, console lines and argument reading shared by the subcommands of the tile tool.
#include "common/tool.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include "common/files.h"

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

bool ArgReader::Next() {
  ++at_;
  if (at_ >= args_.size()) return false;
  if (!operands_only_ && args_[at_] == "--") {
    operands_only_ = true;
    return Next();
  }
  return true;
}

bool ArgReader::IsOption() const {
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
