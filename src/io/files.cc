// Files on numbered channels: buffered line input with the program's line-end rules,
// buffered line output with CR LF, reads at byte positions from blocks held in memory,
// and the table of open files that "Datei bereits geöffnet" and the closing of
// everything at the end rely on.
#include "io/io.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace korvante {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';

// Reads at positions come from blocks of the file held in memory, each read once when a
// position first reaches it: a height is then a memory load, not a system call. Block k
// is held in slot k % kHeldSlots, so the 45 blocks of a tile never push each other out
// and a channel holds at most 4 MiB whatever file it reads. A block also holds the first
// byte of the next one, so the two bytes of a read always come from one block.
constexpr std::uint64_t kHeldBlockBytes = 64 * 1024;
constexpr std::uint64_t kHeldBytes = kHeldBlockBytes + 1;
constexpr std::size_t kHeldSlots = 64;
constexpr std::uint64_t kNoBlock = std::numeric_limits<std::uint64_t>::max();

struct HeldBlock {
  std::uint64_t index = kNoBlock;  // which block of the file the slot holds
  std::unique_ptr<char[]> bytes;   // kHeldBytes; bytes past the file's end are 0
};

// Discard: line output that keeps nothing, for reading a source as a pass does
// without writing it.
enum class Mode { Closed, LineInput, LineOutput, Discard, Positions };

struct ChannelState {
  Mode mode = Mode::Closed;
  platform::Handle handle = platform::kNoHandle;
  platform::FileIdentity identity;
  std::unique_ptr<char[]> buffer;
  std::size_t start = 0;      // line input: next byte to take
  std::size_t end = 0;        // line input: bytes in the buffer; line output: bytes waiting
  std::size_t room = 0;       // line output: what LineSpace gave for the line being made
  bool source_done = false;   // line input: the file's end or its first Ctrl-Z is in the buffer
  bool has_nul = false;       // line input: the buffer holds a NUL byte somewhere
  Text spill;                 // line input: a line that is not whole in the buffer
  std::array<HeldBlock, kHeldSlots> held;  // reads at positions
};

std::array<ChannelState, 7> channels;

ChannelState& ChannelFor(Channel channel) {
  return channels[static_cast<std::size_t>(channel)];
}

void ForgetChannel(ChannelState& state) {
  state.mode = Mode::Closed;
  state.handle = platform::kNoHandle;
  state.identity = platform::FileIdentity{};
  state.buffer.reset();
  state.start = state.end = state.room = 0;
  state.source_done = false;
  state.has_nul = false;
  Text().swap(state.spill);
  for (HeldBlock& block : state.held) {
    block.index = kNoBlock;
    block.bytes.reset();
  }
}

// Writes out what waits and closes the file; the channel is closed whatever happens.
// Returns the first failure.
Failure Release(ChannelState& state) {
  Failure failure = Failure::None;
  if (state.mode != Mode::Discard) {
    if (state.mode == Mode::LineOutput && state.end > 0)
      failure = platform::WriteAll(state.handle, state.buffer.get(), state.end);
    Failure close_failure = platform::Close(state.handle);
    if (failure == Failure::None) failure = close_failure;
  }
  ForgetChannel(state);
  return failure;
}

bool HeldOpen(const platform::FileIdentity& identity, Mode mode) {
  for (const ChannelState& state : channels)
    if (state.mode == mode && platform::SameFile(state.identity, identity)) return true;
  return false;
}

bool HeldOpenAnyWay(const platform::FileIdentity& identity) {
  for (const ChannelState& state : channels)
    if (state.mode != Mode::Closed && platform::SameFile(state.identity, identity)) return true;
  return false;
}

// Refills the input buffer; false when nothing more can be read.
bool Refill(ChannelState& state, Place place) {
  if (state.start < state.end) return true;
  if (state.source_done) return false;
  Failure failure = Failure::None;
  long long n = platform::ReadSome(state.handle, state.buffer.get(), kChannelBufferSize, failure);
  if (n < 0) FatalError(failure, place);
  state.start = 0;
  state.end = static_cast<std::size_t>(n);
  if (n == 0) {
    state.source_done = true;
    return false;
  }
  // The first Ctrl-Z is the end of the file: nothing behind it is ever read.
  if (const void* z = std::memchr(state.buffer.get(), kCtrlZ, state.end)) {
    state.end = static_cast<std::size_t>(static_cast<const char*>(z) - state.buffer.get());
    state.source_done = true;
  }
  // Looked for once a block, so that a line of a file without NULs is copied in one go.
  state.has_nul = std::memchr(state.buffer.get(), kNul, state.end) != nullptr;
  return state.start < state.end || Refill(state, place);
}

// Moves past NUL bytes, which are never part of a line; false at the end of the file.
bool SkipNuls(ChannelState& state, Place place) {
  for (;;) {
    if (!Refill(state, place)) return false;
    while (state.start < state.end && state.buffer[state.start] == kNul) ++state.start;
    if (state.start < state.end) return true;
  }
}

void AppendWithoutNuls(Text& line, const char* begin, const char* end, bool has_nul) {
  if (!has_nul || std::memchr(begin, kNul, static_cast<std::size_t>(end - begin)) == nullptr) {
    line.append(begin, end);
    return;
  }
  for (const char* p = begin; p < end; ++p)
    if (*p != kNul) line.push_back(*p);
}

// Reads block `index` of the file into `block`. A read that fails ends the run with its
// failure, and so does a lack of memory for the block; the slot then holds nothing.
void HoldBlock(const ChannelState& state, HeldBlock& block, std::uint64_t index, Place place) {
  block.index = kNoBlock;
  if (!block.bytes) {
    block.bytes.reset(new (std::nothrow) char[kHeldBytes]);
    if (!block.bytes) FatalError(Failure::OutOfMemory, place);
  }
  Failure failure = Failure::None;
  const long long n = platform::ReadAt(state.handle, index * kHeldBlockBytes, block.bytes.get(),
                                       kHeldBytes, failure);
  if (n < 0) FatalError(failure, place);
  // A read stops short only at the end of the file: what lies beyond reads as 0.
  std::memset(block.bytes.get() + n, 0, kHeldBytes - static_cast<std::uint64_t>(n));
  block.index = index;
}

void Flush(ChannelState& state, Place place) {
  if (state.end == 0) return;
  if (state.mode == Mode::Discard) {
    state.end = 0;
    return;
  }
  Failure failure = platform::WriteAll(state.handle, state.buffer.get(), state.end);
  state.end = 0;
  if (failure != Failure::None) FatalError(failure, place);
}

void Install(Channel channel, platform::Handle handle, Mode mode, Place place) {
  ChannelState& state = ChannelFor(channel);
  if (state.mode != Mode::Closed) {
    platform::Close(handle);
    FatalError(Failure::FileAlreadyOpen, place);
  }
  state.mode = mode;
  state.handle = handle;
  state.identity = platform::IdentityOf(handle);
  if (mode == Mode::LineInput || mode == Mode::LineOutput)
    state.buffer = std::make_unique<char[]>(kChannelBufferSize);
}

// Opens for reading; a file that is open for writing cannot be read at the same time.
Failure OpenReading(Channel channel, std::string_view name, Mode mode, Place place) {
  platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return opened.failure;
  if (HeldOpen(platform::IdentityOf(opened.handle), Mode::LineOutput)) {
    platform::Close(opened.handle);
    return Failure::FileAlreadyOpen;
  }
  Install(channel, opened.handle, mode, place);
  return Failure::None;
}

}  // namespace

bool TryOpenForInput(Channel channel, std::string_view name) {
  return OpenReading(channel, name, Mode::LineInput, places::kUnplaced) == Failure::None;
}

void OpenForInput(Channel channel, std::string_view name, Place place) {
  Failure failure = OpenReading(channel, name, Mode::LineInput, place);
  if (failure != Failure::None) FatalError(failure, place);
}

void OpenForPositions(Channel channel, std::string_view name, Place place) {
  Failure failure = OpenReading(channel, name, Mode::Positions, place);
  if (failure != Failure::None) FatalError(failure, place);
}

void CreateForOutput(Channel channel, std::string_view name, bool replace, Place place) {
  // A file we hold open is never touched, whatever name, link or letter case reaches it.
  platform::FileIdentity identity;
  if (platform::IdentityOfName(name, identity) && HeldOpenAnyWay(identity))
    FatalError(Failure::FileAlreadyOpen, place);
  // Replacing takes the name, never the file behind it: a link of that name to some
  // other file is removed, and what it pointed to stays as it was.
  if (replace && platform::EntryExists(name)) {
    Failure failure = platform::RemoveEntry(name);
    if (failure != Failure::None) FatalError(failure, place);
  }
  platform::Opened opened = platform::CreateNew(name);
  if (opened.failure != Failure::None) FatalError(opened.failure, place);
  Install(channel, opened.handle, Mode::LineOutput, place);
}

void OpenDiscarding(Channel channel, Place place) {
  ChannelState& state = ChannelFor(channel);
  if (state.mode != Mode::Closed) FatalError(Failure::FileAlreadyOpen, place);
  state.mode = Mode::Discard;
  state.buffer = std::make_unique<char[]>(kChannelBufferSize);
}

void CloseChannel(Channel channel, Place place) {
  ChannelState& state = ChannelFor(channel);
  if (state.mode == Mode::Closed) return;
  Failure failure = Release(state);
  if (failure != Failure::None) FatalError(failure, place);
}

void CloseAllChannels(Place place) {
  for (Channel channel = 1; channel < static_cast<Channel>(channels.size()); ++channel)
    CloseChannel(channel, place);
}

void CloseAllChannelsQuietly() {
  for (ChannelState& state : channels)
    if (state.mode != Mode::Closed) Release(state);
}

bool AtEndOfFile(Channel channel, Place place) {
  return !SkipNuls(ChannelFor(channel), place);
}

std::string_view ReadTextLineView(Channel channel, Place place) {
  ChannelState& state = ChannelFor(channel);
  if (!state.has_nul && state.start < state.end) {
    // The usual line: wholly in the buffer, ended by CR LF, no NUL in the block; it is
    // handed out where it stands.
    const char* begin = state.buffer.get() + state.start;
    const std::size_t left = state.end - state.start;
    const char* cr = static_cast<const char*>(std::memchr(begin, kCR, left));
    const std::size_t length = cr == nullptr ? 0 : static_cast<std::size_t>(cr - begin);
    if (cr != nullptr && length + 1 < left && cr[1] == kLF && (length == 0 || cr[-1] != kLF)) {
      state.start += length + 2;
      return std::string_view(begin, length);
    }
  }
  if (!SkipNuls(state, place)) FatalError(Failure::InputPastEnd, place);
  Text& line = state.spill;
  line.clear();
  while (Refill(state, place)) {
    const char* begin = state.buffer.get() + state.start;
    const char* end = state.buffer.get() + state.end;
    const char* cr = static_cast<const char*>(std::memchr(begin, kCR, static_cast<std::size_t>(end - begin)));
    if (cr == nullptr) {
      AppendWithoutNuls(line, begin, end, state.has_nul);
      state.start = state.end;
      continue;
    }
    AppendWithoutNuls(line, begin, cr, state.has_nul);
    state.start = static_cast<std::size_t>(cr - state.buffer.get()) + 1;
    // A CR right behind an LF of the line belongs to the line; any other CR ends it.
    if (!line.empty() && line.back() == kLF) {
      line.push_back(kCR);
      continue;
    }
    if (SkipNuls(state, place) && state.buffer[state.start] == kLF) ++state.start;
    break;
  }
  return line;
}

char* LineSpace(Channel channel, std::size_t max, Place place) {
  ChannelState& state = ChannelFor(channel);
  if (state.end + max + 2 > kChannelBufferSize) Flush(state, place);
  state.room = max;
  return state.buffer.get() + state.end;
}

void EndLine(Channel channel, std::size_t length, Place place) {
  ChannelState& state = ChannelFor(channel);
  // More than the room given would run past the buffer: the line is refused, and what
  // was written before stays as it was.
  if (length > state.room) FatalError(Failure::InvalidCall, place);
  state.room = 0;
  state.end += length;
  state.buffer[state.end++] = kCR;
  state.buffer[state.end++] = kLF;
}

void WriteTextLine(Channel channel, std::string_view t, Place place) {
  if (t.size() + 2 <= kChannelBufferSize) {
    std::memcpy(LineSpace(channel, t.size(), place), t.data(), t.size());
    EndLine(channel, t.size(), place);
    return;
  }
  // A line longer than the buffer goes out behind what waits, from where it stands.
  ChannelState& state = ChannelFor(channel);
  Flush(state, place);
  if (state.mode == Mode::Discard) return;
  Failure failure = platform::WriteAll(state.handle, t.data(), t.size());
  if (failure == Failure::None) failure = platform::WriteAll(state.handle, "\r\n", 2);
  if (failure != Failure::None) FatalError(failure, place);
}

void ReadBytesAt(Channel channel, std::uint64_t pos, unsigned char (&bytes)[2], Place place) {
  ChannelState& state = ChannelFor(channel);
  const std::uint64_t offset = pos - 1;
  const std::uint64_t index = offset / kHeldBlockBytes;
  HeldBlock& block = state.held[index % kHeldSlots];
  if (block.index != index) HoldBlock(state, block, index, place);
  const char* at = block.bytes.get() + offset % kHeldBlockBytes;
  bytes[0] = static_cast<unsigned char>(at[0]);
  bytes[1] = static_cast<unsigned char>(at[1]);
}

bool CanOpenForReading(std::string_view name) {
  platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return false;
  return platform::Close(opened.handle) == Failure::None;
}


void StartRun() {
  CloseAllChannelsQuietly();
  platform::ReleaseWorkingFolder();
  platform::ConsoleStart();
}

}  // namespace korvante
