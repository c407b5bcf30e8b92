// What the fuzz targets share: a quiet console, a scratch directory, whole-file reads and
// writes, the line rules of the program's text files written out plainly, and the check
// that stops a run with a message libFuzzer keeps next to the input.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/io.h"

namespace korvante::fuzz {

// Sends the program's console output to /dev/null for the whole process and resets the
// channel table; the error report then never waits for a key.
void QuietConsole();

// A directory of this process under /dev/shm (else $TMPDIR or /tmp), removed when the
// process ends.
const std::string& ScratchDir();

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);

// The lines that the program's line input must give for a file of these bytes: the file
// ends at its first Ctrl-Z, NUL bytes are dropped, CR ends a line and takes an LF behind
// it along, an LF not taken by a CR is part of the line and so is a CR right behind it.
std::vector<std::string> ExpectedLines(std::string_view bytes);

// The lower-case form of A-Z; the only bytes that decide whether a keyword is found.
std::string AsciiLower(std::string_view t);

// Stops the process with `what` on stderr when `ok` is false (libFuzzer keeps the input).
void Check(bool ok, std::string_view what);

// Runs `step` as a run of its own to its end (every channel is closed after it); true
// when it ended the run, false when it returned.
template <typename Step>
bool EndsRun(Step&& step) {
  const RunEnd end = RunToEnd(std::forward<Step>(step));
  return end.failure != Failure::None || end.exit_code != kExitNormal;
}

}  // namespace korvante::fuzz

namespace korvante {

// The fuzz targets' maker of PaddedLine: the first `size` bytes of `padded`, which holds
// kLineSlack bytes of its own behind them, so that AddressSanitizer reports any read
// past those.
class PaddedLineForTest {
 public:
  static PaddedLine Over(const std::string& padded, std::size_t size) { return At(padded, 0, size); }
  // The line of `size` bytes from byte `at` of `padded`, the bytes behind it its slack.
  static PaddedLine At(const std::string& padded, std::size_t at, std::size_t size) {
    fuzz::Check(padded.size() >= at + size + kLineSlack, "a padded line without its slack");
    return PaddedLine(padded.data() + at, size);
  }
};

}  // namespace korvante
