// The program's input and output: files on numbered channels (buffered line input with
// the program's line-end rules, line output with CR LF, reads at byte positions) and
// the console with its questions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "text/text.h"

namespace korvante {

// --- files on channels -------------------------------------------------------------

// Channels 1 to 6; the passes read on kChannelRead and write on kChannelWrite, and the
// others are free for whatever else a run reads.
using Channel = int;
inline constexpr Channel kChannelRead = 5;
inline constexpr Channel kChannelWrite = 6;

// A line file is read and written in blocks of this size, the buffer of its channel:
// read into a page-aligned block whose line ends are found at once, written once a
// block is full. A line that is not whole in one block is read in pieces.
inline constexpr std::size_t kChannelBufferSize = 256 * 1024;
// Behind every line that ReadTextLineView hands out, this many bytes may be read too,
// though they mean nothing, so that a short line can be looked at in whole words.
inline constexpr std::size_t kLineSlack = 64;

// A line as line input hands it out: its bytes, with kLineSlack bytes behind them that
// may be read. Only the line reader makes one (and PaddedLineForTest, which the tests
// define), so that a reader that looks past a line's end, and takes this type, can be
// given nothing else. It stays valid until the next read, end test or close on its
// channel.
class PaddedLine {
 public:
  std::string_view text() const { return text_; }
  operator std::string_view() const { return text_; }
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char front() const { return text_.front(); }

 private:
  constexpr PaddedLine(const char* data, std::size_t size) : text_(data, size) {}
  friend struct LineInputMaker;
  friend class PaddedLineForTest;
  std::string_view text_;
};

// The most room LineSpace gives.
inline constexpr std::size_t kLineSpaceMax = 512;

// Opens an existing file for line input; false (and the channel stays closed) when it
// cannot be opened, for whatever reason.
bool TryOpenForInput(Channel channel, std::string_view name);
// The same, ending the run with the failure's report.
void OpenForInput(Channel channel, std::string_view name, Place place);
// Creates a file for line output. `replace` allows an existing file to be emptied;
// without it an existing entry is never touched. A file that the program holds open
// ends the run with "Datei bereits geöffnet", whatever name it was opened by.
void CreateForOutput(Channel channel, std::string_view name, bool replace, Place place);
// Opens a channel for line output that keeps nothing: a source can then be read as a
// pass reads it without writing anything.
void OpenDiscarding(Channel channel, Place place);
// Opens an existing file for reading at byte positions (ReadAt).
void OpenForPositions(Channel channel, std::string_view name, Place place);
// Full blocks of line output are written on a thread of their own while the run goes
// on, and the next block of line input is read on another before it is needed. Whatever
// the run does that a user can see (a report, a line on the console, opening or closing
// a file, taking the working folder) waits for the blocks being written first: a write
// that failed ends the run with its report, at the place of the line that filled its
// block, as if it had failed there.
void SettleWrites();
// Closes a channel; everything written is then in the file.
void CloseChannel(Channel channel, Place place);
// Closes every open channel; failures while closing are reported.
void CloseAllChannels(Place place);
// Closes every open channel, writing out what waits, and reports nothing.
void CloseAllChannelsQuietly();

// Channels of the calling thread's own while it lives, closed quietly at its end: a
// thread other than the run's reads and writes files as a run does, beside others that
// do the same (the tile tool checks several sources at once); where the host makes a
// thread's own storage slow (MinGW's g++), such threads take turns instead (the rule is
// failure/per_thread.h's). Job lanes are each thread's already. Threads without one share
// the process's channels. A lack of memory while it is made gives back what it took.
class ThreadChannels {
 public:
  ThreadChannels();
  ~ThreadChannels();
  ThreadChannels(const ThreadChannels&) = delete;
  ThreadChannels& operator=(const ThreadChannels&) = delete;

 private:
  // Each taken in this order and given back in the other, by its own destructor: the
  // turn (where threads take turns), then the table's, line input's and line output's
  // sets of the thread's own, each holding the set the thread had before.
  struct Turn {
    Turn();
    ~Turn();
  };
  struct OwnEntries {
    OwnEntries();
    ~OwnEntries();
    void* previous;
  };
  struct OwnLineInputs {
    OwnLineInputs();
    ~OwnLineInputs();
    void* previous;
  };
  struct OwnLineOutputs {
    OwnLineOutputs();
    ~OwnLineOutputs();
    void* previous;
  };
  Turn turn_;
  OwnEntries entries_;
  OwnLineInputs line_inputs_;
  OwnLineOutputs line_outputs_;
};

// The next line, without a copy.
PaddedLine ReadTextLineView(Channel channel, Place place);

// The bytes of the block from the next line on, as far as ReadTextLineView would hand
// its lines out where they stand (nothing in a block that holds a NUL), with kLineSlack
// bytes behind them that may be read: for a reader that takes usual lines itself, many
// in one loop, and then tells TakeLinesAhead how far it went. Valid until the next read,
// end test or close on the channel. Only the line reader makes one.
class LinesAhead {
 public:
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  constexpr LinesAhead(const char* data, std::size_t size) : data_(data), size_(size) {}
  friend struct LineInputMaker;
  const char* data_;
  std::size_t size_;
};
LinesAhead LinesAheadOf(Channel channel);
// Moves past the first `bytes` bytes of what LinesAheadOf gave: `lines` whole lines, each
// read as ReadTextLineView reads a usual one, so that the reader gets what it would have
// got: a line ends at its first CR, which an LF follows, and the byte before that CR is
// no LF (a CR right behind an LF belongs to the line).
void TakeLinesAhead(Channel channel, std::size_t bytes, std::size_t lines);
// Position of the first `c` in a line that ReadTextLineView gave; its length when there
// is none.
std::size_t FindInLine(PaddedLine line, char c);
bool AtEndOfFile(Channel channel, Place place);
// The lines read on the channel since its file was opened (the one being read included),
// kept after it closes: the number of the latest line, for a tool that names lines.
std::uint64_t LinesRead(Channel channel);
void WriteTextLine(Channel channel, std::string_view t, Place place);
// Writes whole lines as they stand, each already ended by its CR LF.
void WriteLines(Channel channel, std::string_view lines, Place place);
// Writes the parts, one behind the other, as one line.
void WriteTextLineParts(Channel channel, std::initializer_list<std::string_view> parts, Place place);
// Room in the channel's output buffer for a line of at most `max` bytes (kLineSpaceMax
// at most, or the run ends with "Funktionsaufruf unzulässig"), so that a line can be
// made where it is written; EndLine then takes its first `length` bytes and ends the
// line. A length beyond the room given (or without one) ends the run with
// "Funktionsaufruf unzulässig" and writes nothing.
char* LineSpace(Channel channel, std::size_t max, Place place);
void EndLine(Channel channel, std::size_t length, Place place);
// The same for several lines made at once, each with its CR LF put in by its maker:
// the first `length` bytes of the room are taken as they stand.
void EndLines(Channel channel, std::size_t length, Place place);
// Reads up to `size` bytes from 0-based byte `offset` of a file open for positions,
// looping over partial reads: how many were read, fewer only at the end of the file;
// -1 and the failure when the read fails (or the channel is not open for positions).
long long ReadAt(Channel channel, std::uint64_t offset, char* bytes, std::size_t size, Failure& failure);

// The length of the file that opens for reading under `name` (found as
// CanOpenForReading finds it); false when it does not open or its length is unknown.
bool LengthOfFile(std::string_view name, std::uint64_t& length);

// The name to open the file by that an answer (or a name built from one) names: the
// answer itself, or on Windows the answer read in the console's code page where only
// that names a file (platform::NameOfAnswer). What the console shows stays the answer.
Text FileNameOfAnswer(std::string_view answer);

// True when the file opens for reading (it is closed again at once); any failure,
// a directory included, gives false.
bool CanOpenForReading(std::string_view name);

// --- console -----------------------------------------------------------------------

void ConsoleText(std::string_view t);   // as it is, no line break
void ConsoleLine(std::string_view t);   // the text and a line break
void ClearScreen();
// Writes `prompt` and "? ", reads one answer by the console answer rules, asking again
// after "Eingabe korrigieren" while the answer does not fit.
Text AskText(std::string_view prompt);
// Splits one answer line; false when something but blanks follows the answer.
bool ParseAnswer(std::string_view line, Text& answer);

// The console as a run leaves it: put back as StartRun found it (a second call does
// nothing).
void EndConsole();
// True when both the answers and the output are a terminal, where a user sits.
bool ConsoleIsTerminal();
// The error report's wait: one key, without echo and without Enter.
void WaitForKey();

// --- the run and its end -----------------------------------------------------------

// Starts a run with nothing open, nothing under way and the folder free of this thread's
// earlier run, and sets up the console (tests and the tile tool run many in one process).
void StartRun();

// Takes the working folder for this run alone until its end (RunToEnd on this thread lets
// go of it, one on another thread leaves it held); ends the run with "Datei bereits
// geöffnet" at `taken` when another run holds it, and at `in_the_way`, after a console
// line naming the lock file, when an odd entry in the lock file's place leaves the folder
// unheld.
void HoldWorkingFolder(Place taken, Place in_the_way);

// Runs `step`, a run or a part of one, to its end: the one place where the end of a run
// (RunEnd) and a lack of memory (std::bad_alloc, reported as "Speicher ... nicht
// ausreichend") are caught. However the step ends, the blocks still being written are
// settled first, for one that failed came before the end and its failure is the one
// given; then every channel is closed quietly (what waits is written out), the job
// lanes have run every job given to them, and the working folder is let go where this
// thread's run took it. Gives the first end, or a normal one (no failure, exit 0) when
// the step returned. Anything else thrown through it leaves it with the channels closed
// as well.
using RunStep = void (*)(void* context);
RunEnd RunToEndOf(RunStep step, void* context);
template <class Step>
RunEnd RunToEnd(Step&& step) {
  return RunToEndOf([](void* context) { (*static_cast<std::remove_reference_t<Step>*>(context))(); },
                    const_cast<void*>(static_cast<const void*>(&step)));
}

}  // namespace korvante
