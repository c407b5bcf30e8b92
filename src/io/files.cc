// Files on numbered channels: line input that reads a block at a time and finds the
// block's line ends at once, line output that writes whole blocks, reads at byte
// positions from blocks held in memory, and the table of open files that "Datei bereits
// geöffnet" and the closing of everything at the end rely on.
#include "io/io.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#if defined(KORVANTE_SSE2)
#include <immintrin.h>
#endif

#include "platform/platform.h"

namespace korvante {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';
// Reading into a page-aligned block is several times faster than into one that is not.
constexpr std::size_t kBlockAlign = 4096;
// Behind the output block: a line made in place, or a short one copied, may run into
// it before the block goes out.
constexpr std::size_t kOutputSlack = 1024;
static_assert(kLineSpaceMax + 2 + 64 <= kOutputSlack);
static_assert(kChannelBufferSize % 64 == 0);
// The line ends of an input block: two words more than the block needs, for the mark at
// the end of a full block and the word behind it, which a search looks at.
constexpr std::size_t kLineEndWords = kChannelBufferSize / 64 + 2;

struct AlignedDelete {
  void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kBlockAlign}); }
};
using Block = std::unique_ptr<char[], AlignedDelete>;

Block NewBlock(std::size_t size) {
  return Block(static_cast<char*>(::operator new[](size, std::align_val_t{kBlockAlign})));
}

// A second block, which only makes the run faster: none when there is no memory for it.
Block NewSpareBlock(std::size_t size) {
  return Block(static_cast<char*>(::operator new[](size, std::align_val_t{kBlockAlign}, std::nothrow)));
}

// What line input finds in a block it has read.
struct BlockScan {
  std::size_t end = 0;       // where its lines end: the bytes read, or the first Ctrl-Z
  bool source_done = false;  // the file's end or its first Ctrl-Z is in the block
  bool has_nul = false;      // the block holds a NUL byte somewhere
};

// A block that a job thread reads or writes while the run goes on: what the job needs
// and what it found.
struct BlockJob {
  platform::Handle handle = platform::kNoHandle;
  char* bytes = nullptr;
  std::size_t size = 0;
  std::uint64_t* line_end_words = nullptr;  // a read: where the block's line ends go
  long long got = 0;  // a read: the bytes read, -1 when it failed
  BlockScan scan;     // a read: what the block holds
  Failure failure = Failure::None;
  Place place{};       // a write: where the line was written that filled the block
  bool given = false;  // given to a job thread, and what it found not yet taken
  platform::JobTicket ticket = 0;
};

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

// A run of a file's bytes held at once (HoldPositions); past the file's end they are 0.
struct HeldRun {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
};

// Discard: line output that keeps nothing, for reading a source as a pass does
// without writing it.
enum class Mode { Closed, LineInput, LineOutput, Discard, Positions };

// What a closed channel or one that has read nothing yet finds: a line end at 0, which
// is the end of its (empty) block, and the word behind it that a search looks at.
constexpr std::uint64_t kNoLineEnds[2] = {1, 0};

struct ChannelState {
  // Line input: the block, the next byte to take and the block's end; line output: the
  // block and the bytes waiting in it.
  Block buffer;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t room = 0;  // line output: what LineSpace gave for the line being made
  // Line input: bit i % 64 of word i / 64 is set where byte i of the block is a CR, and
  // at the block's end, so that a search always stops there.
  const std::uint64_t* line_ends = kNoLineEnds;
  // Line input: a line that ends before this is handed out where it stands; 0 while the
  // block holds a NUL, so that every line of such a block goes the careful way.
  std::size_t view_end = 0;
  bool source_done = false;   // line input: the file's end or its first Ctrl-Z is in the block
  bool has_nul = false;       // line input: the block holds a NUL byte somewhere
  Mode mode = Mode::Closed;
  platform::Handle handle = platform::kNoHandle;
  platform::FileIdentity identity;
  std::unique_ptr<std::uint64_t[]> line_end_words;  // what line_ends points into
  // Line input: the next block, read ahead, and its line ends; line output: the full
  // block being written.
  Block spare;
  std::unique_ptr<std::uint64_t[]> spare_line_end_words;
  BlockJob job;                 // what a job thread does with `spare`
  std::size_t blocks_read = 0;  // line input
  bool write_failed = false;    // line output: nothing more goes into the file
  Text spill;                 // line input: a line that is not whole in the block
  std::array<HeldBlock, kHeldSlots> held;  // reads at positions
  HeldRun run;                             // reads at positions: a run held at once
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
  state.line_ends = kNoLineEnds;
  state.line_end_words.reset();
  state.start = state.end = state.room = state.view_end = 0;
  state.source_done = false;
  state.has_nul = false;
  state.spare.reset();
  state.spare_line_end_words.reset();
  state.job = BlockJob{};
  state.blocks_read = 0;
  state.write_failed = false;
  Text().swap(state.spill);
  for (HeldBlock& block : state.held) {
    block.index = kNoBlock;
    block.bytes.reset();
  }
  state.run = HeldRun{};
}

// Writes out what waits and closes the file; the channel is closed whatever happens.
// Returns the first failure.
Failure Release(ChannelState& state) {
  // The job threads let go of the channel's blocks first.
  platform::WaitForJobs();
  if (state.mode == Mode::LineOutput && state.job.given && state.job.failure != Failure::None)
    state.write_failed = true;
  Failure failure = Failure::None;
  if (state.mode != Mode::Discard) {
    // After a write that failed, what follows it in the file is never written.
    if (state.mode == Mode::LineOutput && state.end > 0 && !state.write_failed)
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

// The scan that line input makes of every block it reads: bit i % 64 of words[i / 64]
// is set where bytes[i] is a CR; the words cover `size` bytes, rounded up to 64.
void MarkLineEndsBytewise(const char* bytes, std::size_t size, std::uint64_t* words) {
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 64 == 0) words[i / 64] = 0;
    words[i / 64] |= std::uint64_t{bytes[i] == kCR} << (i % 64);
  }
}

// The same, 64 bytes at a time in vectors where the build has them.
void MarkLineEnds(const char* bytes, std::size_t size, std::uint64_t* words) {
  const std::size_t whole = size / 64;
#if defined(KORVANTE_SSE2) && defined(__AVX2__)
  const __m256i cr = _mm256_set1_epi8(kCR);
  for (std::size_t w = 0; w < whole; ++w) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64 * w + 32));
    const auto lo_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, cr)));
    const auto hi_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, cr)));
    words[w] = lo_bits | std::uint64_t{hi_bits} << 32;
  }
#elif defined(KORVANTE_SSE2)
  const __m128i cr = _mm_set1_epi8(kCR);
  for (std::size_t w = 0; w < whole; ++w) {
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 64 * w + 16 * part));
      bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << (16 * part);
    }
    words[w] = bits;
  }
#else
  MarkLineEndsBytewise(bytes, 64 * whole, words);
#endif
  // The bytes behind the last whole 64.
  MarkLineEndsBytewise(bytes + 64 * whole, size - 64 * whole, words + whole);
}

// Position of the first CR at or after `from` in the block, or the block's end.
std::size_t NextLineEnd(const std::uint64_t* line_ends, std::size_t from) {
  std::size_t word = from / 64;
  const unsigned offset = from % 64;
  // This word from `from` on and as much of the next as fits behind it, in one word:
  // nearly every line ends there, and no branch has to guess which of the two it is.
  const std::uint64_t ahead = line_ends[word] >> offset | (line_ends[word + 1] << 1) << (63 - offset);
  if (ahead != 0) return from + static_cast<std::size_t>(std::countr_zero(ahead));
  std::uint64_t bits = 0;
  while (bits == 0) bits = line_ends[++word];
  return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

// Marks the block's end as a line end and keeps no mark behind it.
void MarkBlockEnd(std::uint64_t* words, std::size_t end) {
  words[end / 64] &= (std::uint64_t{1} << (end % 64)) - 1;
  words[end / 64] |= std::uint64_t{1} << (end % 64);
}

// Scans a block of `n` bytes just read, and finds its line ends.
BlockScan ScanBlock(char* block, std::size_t n, std::uint64_t* words) {
  BlockScan scan;
  std::memset(block + n, 0, kLineSlack);  // what a line near the end has behind it
  scan.end = n;
  scan.source_done = n == 0;
  // The first Ctrl-Z is the end of the file: nothing behind it is ever read.
  if (const void* z = std::memchr(block, kCtrlZ, n)) {
    scan.end = static_cast<std::size_t>(static_cast<const char*>(z) - block);
    scan.source_done = true;
  }
  scan.has_nul = std::memchr(block, kNul, scan.end) != nullptr;
  MarkLineEnds(block, scan.end, words);
  MarkBlockEnd(words, scan.end);
  return scan;
}

// The read lane scans the block too, so that the run only takes it.
void ReadJob(void* context) {
  BlockJob& job = *static_cast<BlockJob*>(context);
  job.got = platform::ReadSome(job.handle, job.bytes, job.size, job.failure);
  if (job.got >= 0) job.scan = ScanBlock(job.bytes, static_cast<std::size_t>(job.got), job.line_end_words);
}

void WriteJob(void* context) {
  BlockJob& job = *static_cast<BlockJob*>(context);
  job.failure = platform::WriteAll(job.handle, job.bytes, job.size);
}

// The block that line input takes its lines from next.
void TakeBlock(ChannelState& state, const BlockScan& scan) {
  state.line_ends = state.line_end_words.get();
  state.start = 0;
  state.end = scan.end;
  state.source_done = scan.source_done;
  state.has_nul = scan.has_nul;
  state.view_end = scan.has_nul ? 0 : scan.end;
}

// A job for the channel's spare block, a whole block of its file.
BlockJob SpareBlockJob(const ChannelState& state) {
  BlockJob job;
  job.handle = state.handle;
  job.bytes = state.spare.get();
  job.size = kChannelBufferSize;
  job.given = true;
  return job;
}

// Gives the read of the next block to the read lane, into the spare block.
void ReadAhead(ChannelState& state) {
  if (!state.spare) state.spare = NewSpareBlock(kChannelBufferSize + kLineSlack);
  if (!state.spare_line_end_words)
    state.spare_line_end_words.reset(new (std::nothrow) std::uint64_t[kLineEndWords]());
  if (!state.spare || !state.spare_line_end_words) return;
  state.job = SpareBlockJob(state);
  state.job.line_end_words = state.spare_line_end_words.get();
  state.job.ticket = platform::GiveJob(platform::Lane::Reads, ReadJob, &state.job);
}

// Refills the input block and finds its line ends; false when nothing more can be read.
bool Refill(ChannelState& state, Place place) {
  if (state.start < state.end) return true;
  if (state.source_done) return false;
  if (state.job.given) {
    // The block was read ahead. Should its read have failed, a write given before now
    // that failed too is reported first, as the end of every run is.
    platform::WaitForJob(platform::Lane::Reads, state.job.ticket);
    state.job.given = false;
    if (state.job.got < 0) FatalError(state.job.failure, place);
    state.buffer.swap(state.spare);
    state.line_end_words.swap(state.spare_line_end_words);
    TakeBlock(state, state.job.scan);
  } else {
    Failure failure = Failure::None;
    const long long n = platform::ReadSome(state.handle, state.buffer.get(), kChannelBufferSize, failure);
    if (n < 0) FatalError(failure, place);
    TakeBlock(state, ScanBlock(state.buffer.get(), static_cast<std::size_t>(n), state.line_end_words.get()));
  }
  // From the second block on, the next one is read while this one is taken; a look at
  // a file's first block alone (the cell scan's) reads no more of it.
  if (!state.source_done && ++state.blocks_read >= 2) ReadAhead(state);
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

// Waits for the channel's block being written; a write that failed ends the run with
// its report.
void SettleWrite(ChannelState& state) {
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
void WriteBlock(ChannelState& state, Place place) {
  const char* full = state.buffer.get();  // the block that goes, and what ran into its slack
  if (state.mode != Mode::Discard) {
    // The block before must have gone, and a failure of it is reported before this one
    // goes after it: so at most one block is being written at any time.
    SettleWrites();
    if (!state.spare) state.spare = NewSpareBlock(kChannelBufferSize + kOutputSlack);
    if (state.spare) {
      state.buffer.swap(state.spare);
      full = state.spare.get();
      state.job = SpareBlockJob(state);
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
KORVANTE_NOINLINE void AddLongPart(ChannelState& state, std::string_view part, Place place) {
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
void AddPart(ChannelState& state, std::string_view part, Place place) {
  const std::size_t end = state.end;
  if (part.size() > 64 || end >= kChannelBufferSize) return AddLongPart(state, part, place);
  CopyShort(state.buffer.get() + end, part.data(), part.size());
  state.end = end + part.size();
}

// Ends the line being written; the slack behind the block has room for it.
void AddLineEnd(ChannelState& state) {
  std::memcpy(state.buffer.get() + state.end, "\r\n", 2);
  state.end += 2;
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
  if (mode == Mode::LineInput) {
    state.buffer = NewBlock(kChannelBufferSize + kLineSlack);
    state.line_end_words = std::make_unique<std::uint64_t[]>(kLineEndWords);
    MarkBlockEnd(state.line_end_words.get(), 0);
    TakeBlock(state, BlockScan{});
  }
  if (mode == Mode::LineOutput) state.buffer = NewBlock(kChannelBufferSize + kOutputSlack);
}

// Opens for reading; a file that is open for writing cannot be read at the same time.
Failure OpenReading(Channel channel, std::string_view name, Mode mode, Place place) {
  SettleWrites();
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
  SettleWrites();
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
  state.buffer = NewBlock(kChannelBufferSize + kOutputSlack);
}

void SettleWrites() {
  for (ChannelState& state : channels)
    if (state.mode == Mode::LineOutput) SettleWrite(state);
}

void CloseChannel(Channel channel, Place place) {
  SettleWrites();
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

namespace {

KORVANTE_NOINLINE bool AtEndOfBlock(ChannelState& state, Place place) { return !SkipNuls(state, place); }

}  // namespace

bool AtEndOfFile(Channel channel, Place place) {
  ChannelState& state = ChannelFor(channel);
  // Bytes left in a block without NULs: the next of them is the next line's.
  if (state.start < state.view_end) return false;
  return AtEndOfBlock(state, place);
}

namespace {

// A line that is not whole in the block, a line of a block with NULs, and one with a
// CR of its own: made in the channel's spill text.
KORVANTE_NOINLINE std::string_view ReadSpilledLine(ChannelState& state, Place place) {
  if (!SkipNuls(state, place)) FatalError(Failure::InputPastEnd, place);
  Text& line = state.spill;
  line.clear();
  while (Refill(state, place)) {
    const char* const block = state.buffer.get();
    const std::size_t cr = NextLineEnd(state.line_ends, state.start);
    AppendWithoutNuls(line, block + state.start, block + cr, state.has_nul);
    if (cr == state.end) {
      state.start = state.end;
      continue;
    }
    state.start = cr + 1;
    // A CR right behind an LF of the line belongs to the line; any other CR ends it.
    if (!line.empty() && line.back() == kLF) {
      line.push_back(kCR);
      continue;
    }
    if (SkipNuls(state, place) && state.buffer[state.start] == kLF) ++state.start;
    break;
  }
  const std::size_t length = line.size();
  line.append(kLineSlack, '\0');
  return std::string_view(line.data(), length);
}

}  // namespace

std::string_view ReadTextLineView(Channel channel, Place place) {
  ChannelState& state = ChannelFor(channel);
  // The usual line: wholly in the block, ended by CR LF, no NUL in the block; it is
  // handed out where it stands.
  const char* const block = state.buffer.get();
  const std::size_t start = state.start;
  const std::size_t cr = NextLineEnd(state.line_ends, start);
  if (cr + 1 < state.view_end && block[cr + 1] == kLF && (cr == start || block[cr - 1] != kLF)) {
    state.start = cr + 2;
    return std::string_view(block + start, cr - start);
  }
  return ReadSpilledLine(state, place);
}

std::size_t FindInLine(std::string_view line, char c) {
#if defined(KORVANTE_SSE2)
  // Lines up to 48 bytes, nearly all, in three vectors: the slack behind the line holds
  // what the last of them reads past its end.
  if (line.size() <= 48) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t hits = std::uint64_t{1} << line.size();
    for (int part = 0; part < 3; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + 16 * part));
      hits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)))} << (16 * part);
    }
    return static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  const std::size_t at = line.find(c);
  return at == std::string_view::npos ? line.size() : at;
}

char* LineSpace(Channel channel, std::size_t max, Place place) {
  // The slack behind the block is what a line made here may run into.
  if (max > kLineSpaceMax) FatalError(Failure::InvalidCall, place);
  ChannelState& state = ChannelFor(channel);
  if (state.end >= kChannelBufferSize) WriteBlock(state, place);
  state.room = max;
  return state.buffer.get() + state.end;
}

void EndLines(Channel channel, std::size_t length, Place place) {
  ChannelState& state = ChannelFor(channel);
  // More than the room given would run past the block: the lines are refused, and what
  // was written before stays as it was.
  if (length > state.room) FatalError(Failure::InvalidCall, place);
  state.room = 0;
  state.end += length;
}

void EndLine(Channel channel, std::size_t length, Place place) {
  EndLines(channel, length, place);
  AddLineEnd(ChannelFor(channel));
}

void WriteTextLine(Channel channel, std::string_view t, Place place) {
  ChannelState& state = ChannelFor(channel);
  AddPart(state, t, place);
  AddLineEnd(state);
}

void WriteTextLineParts(Channel channel, std::initializer_list<std::string_view> parts, Place place) {
  ChannelState& state = ChannelFor(channel);
  for (const std::string_view part : parts) AddPart(state, part, place);
  AddLineEnd(state);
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

bool HoldPositions(Channel channel, std::uint64_t first, std::size_t size) {
  ChannelState& state = ChannelFor(channel);
  state.run = HeldRun{};
  if (state.mode != Mode::Positions) return false;
  HeldRun run;
  run.bytes.reset(new (std::nothrow) unsigned char[size]);
  if (!run.bytes) return false;
  Failure failure = Failure::None;
  const long long n = platform::ReadAt(state.handle, first, reinterpret_cast<char*>(run.bytes.get()), size, failure);
  if (n < 0) return false;
  std::memset(run.bytes.get() + n, 0, size - static_cast<std::size_t>(n));
  run.size = size;
  state.run = std::move(run);
  return true;
}

std::span<const unsigned char> HeldPositions(Channel channel) {
  const HeldRun& run = ChannelFor(channel).run;
  return {run.bytes.get(), run.size};
}

bool CanOpenForReading(std::string_view name) {
  platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return false;
  return platform::Close(opened.handle) == Failure::None;
}

}  // namespace korvante
