// Line output with its write-behind: lines go into a block, made in place or copied
// in a few wide moves, and each full block is written on the write lane while the next
// one fills; a failed write is reported at the place of the line that filled its block.
#include <array>
#include <cstring>

#include "io/channels.h"

namespace korvante {
namespace {

using channels::Block;
using channels::BlockJob;

// Behind the output block: a line made in place, or a short one copied, may run into
// it before the block goes out.
constexpr std::size_t kOutputSlack = 1024;
static_assert(kLineSpaceMax + 2 + 64 <= kOutputSlack);

// A channel's line output.
struct LineOutput {
  Block buffer;           // the block the lines go into, and its slack
  std::size_t end = 0;    // the bytes waiting in it
  std::size_t room = 0;   // what LineSpace gave for the line being made
  bool discard = false;   // the lines go nowhere
  platform::Handle handle = platform::kNoHandle;
  Block spare;            // the full block being written
  BlockJob job;           // what the write lane does with `spare`
  bool write_failed = false;  // nothing more goes into the file
};

channels::Records<LineOutput> process_outputs;
constinit KORVANTE_EVERY_LOOK_OF_THREAD channels::Records<LineOutput>* outputs = &process_outputs;

LineOutput& OutputOf(Channel channel) { return (*outputs)[channels::IndexOf(channel)]; }

void WriteJob(void* context) {
  BlockJob& job = *static_cast<BlockJob*>(context);
  job.failure = platform::WriteAll(job.handle, job.bytes, job.size);
}

// Waits for the channel's block being written; a write that failed ends the run with
// its report.
void SettleWrite(LineOutput& state) {
  if (!state.job.given) return;
  platform::WaitForJob(platform::Lane::Writes, state.job.ticket);
  state.job.given = false;
  if (state.job.failure == Failure::None) return;
  state.write_failed = true;
  FatalError(state.job.failure, state.job.place);
}

// Line output goes out in whole blocks: once a block is full, it is given to the write
// lane's thread (written here when there is no spare block for the lines to go on
// in; dropped on a discarding channel), and what ran into its slack moves to the front
// of the block the lines go on in.
void WriteBlock(LineOutput& state, Place place) {
  const char* full = state.buffer.get();  // the block that goes, and what ran into its slack
  if (!state.discard) {
    // The block before must have gone, and a failure of it is reported before this one
    // goes after it: so at most one block is being written at any time.
    SettleWrites();
    KORVANTE_ASSERT(!state.job.given);
    if (!state.spare) state.spare = channels::NewSpareBlock(kChannelBufferSize + kOutputSlack);
    if (state.spare) {
      state.buffer.swap(state.spare);
      full = state.spare.get();
      state.job = channels::SpareBlockJob(state.handle, state.spare.get());
      state.job.place = place;
      state.job.ticket = platform::GiveJob(platform::Lane::Writes, WriteJob, &state.job);
    } else {
      const Failure failure = platform::WriteAll(state.handle, state.buffer.get(), kChannelBufferSize);
      if (failure != Failure::None) FatalError(failure, place);
    }
  }
  state.end -= kChannelBufferSize;
  std::memcpy(state.buffer.get(), full + kChannelBufferSize, state.end);
}

// Copies up to 64 bytes with a few wide moves, which may write up to 64 bytes at `to`.
void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    if (n > 32) std::memcpy(to + 16, from + 16, 16);
    if (n > 48) std::memcpy(to + 32, from + 32, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Adds a part of a line that is long, or that comes when the block is full: in pieces
// that fill the block, each full block written as it fills.
KORVANTE_NOINLINE void AddLongPart(LineOutput& state, std::string_view part, Place place) {
  const char* bytes = part.data();
  std::size_t size = part.size();
  for (;;) {
    if (state.end >= kChannelBufferSize) WriteBlock(state, place);
    if (size == 0) break;
    const std::size_t take = std::min(size, kChannelBufferSize - state.end);
    std::memcpy(state.buffer.get() + state.end, bytes, take);
    state.end += take;
    bytes += take;
    size -= take;
  }
}

// Adds bytes to the line being written; a short part while the block has room is
// copied in a few wide moves.
void AddPart(LineOutput& state, std::string_view part, Place place) {
  const std::size_t end = state.end;
  if (part.size() > 64 || end >= kChannelBufferSize) return AddLongPart(state, part, place);
  CopyShort(state.buffer.get() + end, part.data(), part.size());
  state.end = end + part.size();
  KORVANTE_ASSERT(state.end + 2 <= kChannelBufferSize + kOutputSlack);
}

// Ends the line being written; the slack behind the block has room for it.
void AddLineEnd(LineOutput& state) {
  std::memcpy(state.buffer.get() + state.end, "\r\n", 2);
  state.end += 2;
}

}  // namespace

namespace channels {

void StartLineOutput(Channel channel, platform::Handle handle, bool discard) {
  LineOutput& state = OutputOf(channel);
  state.handle = handle;
  state.discard = discard;
  state.buffer = NewBlock(kChannelBufferSize + kOutputSlack);
}

Failure WriteOutRest(Channel channel) {
  LineOutput& state = OutputOf(channel);
  if (state.job.given && state.job.failure != Failure::None) state.write_failed = true;
  // After a write that failed, what follows it in the file is never written.
  if (state.end == 0 || state.write_failed) return Failure::None;
  return platform::WriteAll(state.handle, state.buffer.get(), state.end);
}

void ForgetLineOutput(Channel channel) { OutputOf(channel) = LineOutput{}; }

void* TakeOwnLineOutputs() { return TakeOwnRecords(outputs); }
void DropOwnLineOutputs(void* previous) { DropOwnRecords(outputs, previous); }

}  // namespace channels

void SettleWrites() {
  for (LineOutput& state : *outputs) SettleWrite(state);
}

char* LineSpace(Channel channel, std::size_t max, Place place) {
  // The slack behind the block is what a line made here may run into.
  if (max > kLineSpaceMax) FatalError(Failure::InvalidCall, place);
  LineOutput& state = OutputOf(channel);
  if (state.end >= kChannelBufferSize) WriteBlock(state, place);
  state.room = max;
  return state.buffer.get() + state.end;
}

void EndLines(Channel channel, std::size_t length, Place place) {
  LineOutput& state = OutputOf(channel);
  // More than the room given would run past the block: the lines are refused, and what
  // was written before stays as it was.
  if (length > state.room) FatalError(Failure::InvalidCall, place);
  state.room = 0;
  state.end += length;
  // The room lay in the block or its slack, with the CR LF of EndLine behind it.
  KORVANTE_ASSERT(state.end + 2 <= kChannelBufferSize + kOutputSlack);
}

void EndLine(Channel channel, std::size_t length, Place place) {
  EndLines(channel, length, place);
  AddLineEnd(OutputOf(channel));
}

void WriteTextLine(Channel channel, std::string_view t, Place place) {
  LineOutput& state = OutputOf(channel);
  AddPart(state, t, place);
  AddLineEnd(state);
}

void WriteLines(Channel channel, std::string_view lines, Place place) { AddPart(OutputOf(channel), lines, place); }

void WriteTextLineParts(Channel channel, std::initializer_list<std::string_view> parts, Place place) {
  LineOutput& state = OutputOf(channel);
  for (const std::string_view part : parts) AddPart(state, part, place);
  AddLineEnd(state);
}

}  // namespace korvante
