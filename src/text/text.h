// The text and number rules that every part of the program shares: number text and
// number reading, positions and pieces, the lower-case form, line input and output on
// numbered channels, console questions and the error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/failure.h"
#include "text/places.h"

namespace korvante {

// Texts are byte strings: any byte, no terminator. Positions are 1-based, 0 is "none".
using Text = std::string;
using Position = std::int64_t;

// --- the ends of a run -------------------------------------------------------------

// Every end of a run unwinds to main as this exception; it carries the exit code.
struct RunEnd {
  int exit_code;
};

inline constexpr int kExitNormal = 0;
inline constexpr int kExitMissingData = 1;  // a neighbour tile missing, no output name free
inline constexpr int kExitErrorReport = 255;

// Writes the error report for `failure` at `place`, closes every file, waits for a key
// when the console is a terminal, and ends the run with exit code 255.
[[noreturn]] void FatalError(Failure failure, Place place);

// Closes every file and ends the run with `exit_code` (no report).
[[noreturn]] void EndRun(int exit_code);

// --- numbers -----------------------------------------------------------------------

// The number text: " 0", " .5", "-.5", " 1.234568E+07": 7 significant digits, exact.
Text NumberText(float x);
// Writes the number text into `out`, which has room for kNumberTextMax bytes; returns
// its length.
inline constexpr int kNumberTextMax = 16;
int NumberTextInto(float x, char* out);
// The number text without its leading blank (a negative value keeps its "-").
Text TrimmedNumberText(float x);
// The number at the start of `t`, 0 when there is none; "Überlauf" when it does not
// fit a single.
double ReadNumber(std::string_view t, Place place);
// The greatest whole number not above x.
double Floor(double x);

// --- pieces ------------------------------------------------------------------------

// Position of the first `p` in `t` at or after `start`; "Funktionsaufruf unzulässig"
// when `start` is below 1 (and `t` not empty).
Position FindText(Position start, std::string_view t, std::string_view p, Place place);
Position FindText(std::string_view t, std::string_view p);
// The pieces end the run with "Funktionsaufruf unzulässig" for a negative length or a
// start below 1; they never clamp such an argument.
Text LeftPart(std::string_view t, Position n, Place place);
Text RightPart(std::string_view t, Position n, Place place);
Text MidPart(std::string_view t, Position s, Position n, Place place);
// The piece that MidPart gives, without copying it.
std::string_view MidView(std::string_view t, Position s, Position n, Place place);
// The number read from that piece, stored as a single.
float ReadNumberPiece(std::string_view t, Position s, Position n, Place piece, Place number);
Position TextLength(std::string_view t);
// A-Z and the capitals of code page 850 to their small letters; same length.
Text LowerCase(std::string_view t);
void LowerCaseInto(std::string_view t, Text& out);
// The position of an ASCII lower-case keyword in LowerCase(t), found without building
// the lower-case form: no capital of code page 850 lower-cases to an ASCII byte.
Position FindKeyword(std::string_view t, std::string_view keyword);
// Removes the blanks (byte 32) at the start; tabs stay.
Text TrimLeading(std::string_view t);

// --- files on channels -------------------------------------------------------------

// Channels 1 to 4 hold elevation tiles, 5 the file being read, 6 the file being
// written (or probed).
using Channel = int;
inline constexpr Channel kChannelRead = 5;
inline constexpr Channel kChannelWrite = 6;

// Opens an existing file for line input; false (and the channel stays closed) when it
// cannot be opened, for whatever reason.
bool TryOpenForInput(Channel channel, std::string_view name);
// The same, ending the run with the failure's report.
void OpenForInput(Channel channel, std::string_view name, Place place);
// Creates a file for line output. `replace` allows an existing file to be emptied;
// without it an existing entry is never touched. A file that the program holds open
// ends the run with "Datei bereits geöffnet", whatever name it was opened by.
void CreateForOutput(Channel channel, std::string_view name, bool replace, Place place);
// Opens an existing file for reading at byte positions; its bytes are read into memory
// block by block as the reads reach them, at most 4 MiB of them.
void OpenForPositions(Channel channel, std::string_view name, Place place);
// Closes a channel; everything written is then in the file.
void CloseChannel(Channel channel, Place place);
// Closes every open channel; failures while closing are reported.
void CloseAllChannels(Place place);
// Closes every open channel, writing out what waits, and reports nothing: the error
// report and the other ends of a run use it.
void CloseAllChannelsQuietly();

Text ReadTextLine(Channel channel, Place place);
// The next line without a copy; it stays valid until the next read, end test or close
// on the channel.
std::string_view ReadTextLineView(Channel channel, Place place);
bool AtEndOfFile(Channel channel, Place place);
void WriteTextLine(Channel channel, std::string_view t, Place place);
// Room in the channel's output buffer for a line of at most `max` bytes (a few hundred
// at most), so that a line can be made where it is written; EndLine then takes its
// first `length` bytes and ends the line.
char* LineSpace(Channel channel, std::size_t max, Place place);
void EndLine(Channel channel, std::size_t length);
// Two bytes at 1-based byte position `pos`; bytes past the end of the file read as 0.
// The block that holds them is read from the file the first time a read reaches it: a
// failing read, or no memory for the block, ends the run with its report at `place`.
void ReadBytesAt(Channel channel, std::uint64_t pos, unsigned char (&bytes)[2], Place place);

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

// Resets the channel table and the console for a new run (tests run many in one process).
void StartRun();

}  // namespace korvante
