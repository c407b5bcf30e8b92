// Inside io: the table of channels, which file each holds and how it is open, and what
// line input and line output do when a channel of theirs opens and closes. Each mode
// keeps its own record in its own file (line_input.cc, line_output.cc; reads at
// positions need nothing but the table); this is what they share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "failure/per_thread.h"
#include "io/io.h"
#include "platform/platform.h"

namespace korvante::channels {

// Discard: line output that keeps nothing, for reading a source as a pass does
// without writing it.
enum class Mode { Closed, LineInput, LineOutput, Discard, Positions };

// Channels 1 to 6; 0 is never opened.
inline constexpr std::size_t kChannels = 7;

inline std::size_t IndexOf(Channel channel) { return static_cast<std::size_t>(channel); }

// Each of the records below is kept for every channel: one set for the process, and one
// of a thread's own while its ThreadChannels lives. The calling thread's set is behind a
// pointer looked at every line, by the rule of failure/per_thread.h: where threads take
// turns instead, ThreadChannels holds the turn while it lives.
template <class Record>
using Records = std::array<Record, kChannels>;

// The calling thread goes over to a set of its own; the one it had is returned.
template <class Record>
void* TakeOwnRecords(Records<Record>*& current) {
  Records<Record>* const previous = current;
  current = new Records<Record>;
  return previous;
}

// The thread's own set goes, and it has `previous` again.
template <class Record>
void DropOwnRecords(Records<Record>*& current, void* previous) {
  delete current;
  current = static_cast<Records<Record>*>(previous);
}

// The table's, line input's and line output's sets (ThreadChannels).
void* TakeOwnEntries();
void DropOwnEntries(void* previous);
void* TakeOwnLineInputs();
void DropOwnLineInputs(void* previous);
void* TakeOwnLineOutputs();
void DropOwnLineOutputs(void* previous);

// A channel as the table knows it, whatever its mode.
struct Entry {
  Mode mode = Mode::Closed;
  platform::Handle handle = platform::kNoHandle;
  platform::FileIdentity identity;
};

Entry& EntryOf(Channel channel);

// --- blocks, and the jobs that read and write them ---------------------------------

// Reading into a page-aligned block is several times faster than into one that is not.
inline constexpr std::size_t kBlockAlign = 4096;

struct AlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kBlockAlign}); }
};
using Block = std::unique_ptr<char[], AlignedDelete>;

inline Block NewBlock(std::size_t size) {
  return Block(static_cast<char*>(::operator new[](size, std::align_val_t{kBlockAlign})));
}

// A second block, which only makes the run faster: none when there is no memory for it.
inline Block NewSpareBlock(std::size_t size) {
  return Block(static_cast<char*>(::operator new[](size, std::align_val_t{kBlockAlign}, std::nothrow)));
}

// What line input finds in a block it has read.
struct BlockScan {
  std::size_t end = 0;       // where its lines end: the bytes read, or the first Ctrl-Z
  bool source_done = false;  // the file's end or its first Ctrl-Z is in the block
  bool has_nul = false;      // the block holds a NUL byte somewhere
};

// A block that a job thread reads or writes while the run goes on: what the job needs
// and what it found. The main thread touches none of it while `given`.
struct BlockJob {
  platform::Handle handle = platform::kNoHandle;
  char* bytes = nullptr;
  std::size_t size = 0;
  long long got = 0;  // a read: the bytes read, -1 when it failed
  BlockScan scan;     // a read: what the block holds
  Failure failure = Failure::None;
  Place place{};       // a write: where the line was written that filled the block
  bool given = false;  // given to a job thread, and what it found not yet taken
  platform::JobTicket ticket = 0;
};

// A job for a channel's spare block, a whole block of its file.
inline BlockJob SpareBlockJob(platform::Handle handle, char* spare) {
  BlockJob job;
  job.handle = handle;
  job.bytes = spare;
  job.size = kChannelBufferSize;
  job.given = true;
  return job;
}

// --- the modes' own records --------------------------------------------------------

// Line input on a channel just opened: its block, and no line end yet.
void StartLineInput(Channel channel, platform::Handle handle);
// Line output on a channel just opened, into the file or (discard) nowhere.
void StartLineOutput(Channel channel, platform::Handle handle, bool discard);
// Writes out what waits in the output block, unless a write before it failed: nothing
// behind a failed write goes into the file. The lanes have no job of the channel's.
Failure WriteOutRest(Channel channel);
// Lets go of what the channel's line input or output held.
void ForgetLineInput(Channel channel);
void ForgetLineOutput(Channel channel);

}  // namespace korvante::channels
