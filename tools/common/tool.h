// What every subcommand of the tile tool shares: exit codes, failures, the console and
// the reading of arguments. The subcommands themselves live one per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvante::tiles {

inline constexpr std::string_view kToolName = "korvante-tiles";

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Ends a subcommand; RunTiles turns it into one line on stderr and the exit code.
struct ToolError {
  int code;
  std::string message;
};

// Throw a ToolError: a wrong call of the tool (exit 2), or a job that could not be done (exit 1).
[[noreturn]] void UsageError(std::string message);
[[noreturn]] void Failed(std::string message);

// Where the tool's lines go: straight to stdout and stderr (`echo`), or kept for a test.
struct Console {
  bool echo = false;
  std::string out;
  std::string err;
  void Out(std::string_view line);
  void Err(std::string_view line);
};

using Args = std::span<const std::string_view>;

// Reads a whole decimal number from `min` to `max`: an optional '-' and digits, nothing
// else. False (and `value` unchanged) for any other text.
bool ReadWhole(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& value);

// The shortest decimal text that reads back as the same double, whatever the locale.
std::string ShortestText(double value);

// The eight lower-case hexadecimal digits of `value`, leading zeros kept.
std::string HexText(std::uint32_t value);

// True when `name` matches `pattern`, whose `*` stands for any run of characters and `?`
// for one (a UTF-8 character counts once), letter case ignored as Windows ignores it in
// names (A-Z, the Latin, Greek and Cyrillic letters). As in a POSIX shell a name that
// starts with '.' matches only a pattern that starts with '.'.
bool NameMatches(std::string_view pattern, std::string_view name);

// True when a file argument holds `*` or `?`.
bool HoldsPattern(std::string_view arg);

// The files a pattern names: the folder part as written, joined to each matching name
// of that folder, sorted by the bytes of the names. Only the last part may hold `*` or
// `?`; a usage error when the pattern lies in a folder part or nothing matches.
std::vector<std::string> ExpandPattern(std::string_view pattern);

// Walks the arguments of a subcommand: options, their values, and operands. After "--"
// every argument is an operand, so a file name may start with '-'. Where the shell leaves
// `*` and `?` to the program (Windows), an operand that holds them is the files it
// matches, one operand each (ExpandPattern); an option's value is taken as it stands.
class ArgReader {
 public:
  explicit ArgReader(Args args) : args_(args) {}
  // Moves to the next argument; false when none is left.
  bool Next();
  // Moves to the next option, the operands before it added to `operands` in their
  // order; false when none is left.
  bool NextOption(std::vector<std::string>& operands);
  std::string_view Current() const {
    return matches_.empty() ? args_[at_] : std::string_view(matches_[match_at_]);
  }
  bool IsOption() const;
  // The argument after the current option; a usage error when there is none.
  std::string_view Value();
  // Marks the current option as given; a usage error when it was given before.
  void Once(bool& given) const;
  // Value() of an option that may be given once, kept in `value`; a usage error when
  // `value` holds one already.
  const std::string& ValueOnce(std::optional<std::string>& value);
  // A usage error naming the current option as unknown.
  [[noreturn]] void Unknown() const;

 private:
  Args args_;
  std::size_t at_ = static_cast<std::size_t>(-1);
  bool operands_only_ = false;
  std::vector<std::string> matches_;  // the files of the pattern at `at_`
  std::size_t match_at_ = 0;
};

// The arguments of a command that works on files: the file operands, and the options
// that such commands share where the command takes them (`FileOptions`).
struct FileOptions {
  bool force = false;  // --force
  bool out = false;    // -o PATH, at most once
};
struct FileArgs {
  std::vector<std::filesystem::path> files;
  bool force = false;
  std::optional<std::filesystem::path> out;
};
FileArgs ReadFileArgs(Args args, FileOptions options);

// Does `one` for each input in turn. An input's failure is told on stderr under the
// command's name and does not stop the others: the result is kExitFailed when any
// failed, else kExitOk.
int ForEachInput(std::string_view command, const std::vector<std::filesystem::path>& inputs, Console& console,
                 const std::function<void(const std::filesystem::path&)>& one);

}  // namespace korvante::tiles
