// Line input: a block read at a time (the next one read ahead on the read lane), its
// end and any NUL in it found at once, and each line handed out where it stands when it
// can be, with the program's line-end rules; a line's end is looked for as it is read,
// for the point loops read nearly every line without this reader.
#include <array>
#include <bit>
#include <cstring>

#include "io/channels.h"

#if defined(KORVANTE_SSE2)
#include <immintrin.h>
#endif

namespace korvante {

// The one maker of PaddedLine outside the tests.
struct LineInputMaker {
  static PaddedLine Make(const char* data, std::size_t size) { return PaddedLine(data, size); }
  static LinesAhead MakeAhead(const char* data, std::size_t size) { return LinesAhead(data, size); }
};

namespace {

using channels::Block;
using channels::BlockJob;
using channels::BlockScan;

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';
// A channel's line input.
struct LineInput {
  // The block, the next byte to take and the block's end.
  Block buffer;
  std::size_t start = 0;
  std::size_t end = 0;
  // A line that ends before this is handed out where it stands: the block's end, or 0
  // while the block holds a NUL (has_nul), so that every line of such a block goes the
  // careful way.
  std::size_t view_end = 0;
  bool source_done = false;  // the file's end or its first Ctrl-Z is in the block
  bool has_nul = false;      // the block holds a NUL byte somewhere
  platform::Handle handle = platform::kNoHandle;
  // The next block, read ahead.
  Block spare;
  BlockJob job;  // what the read lane does with `spare`
  std::size_t blocks_read = 0;
  Text spill;  // a line that is not whole in the block
  std::uint64_t lines_read = 0;  // since the file was opened, kept after it closes
};

channels::Records<LineInput> process_inputs;
constinit KORVANTE_EVERY_LOOK_OF_THREAD channels::Records<LineInput>* inputs = &process_inputs;

LineInput& InputOf(Channel channel) { return (*inputs)[channels::IndexOf(channel)]; }

// Position of the first CR at or after `from` in the block, or the block's end. Nearly
// every line ends within 48 bytes, which are looked at in three vectors first: the
// slack behind a block holds what they read past its end, and no CR there is taken.
static_assert(48 <= kLineSlack);
std::size_t NextLineEnd(const LineInput& state, std::size_t from) {
  const std::size_t left = state.end - from;
  if (left == 0) return from;
  const char* const bytes = state.buffer.get() + from;
#if defined(KORVANTE_SSE2)
  std::uint64_t crs = 0;
  for (int part = 0; part < 3; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    crs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR))))}
           << (16 * part);
  }
  if (left < 48) crs &= (std::uint64_t{1} << left) - 1;
  if (crs != 0) return from + static_cast<std::size_t>(std::countr_zero(crs));
  if (left <= 48) return state.end;
#endif
  const void* const cr = std::memchr(bytes, kCR, left);
  return cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - state.buffer.get()) : state.end;
}

// Scans a block of `n` bytes just read: where its lines end, and whether it holds a NUL.
BlockScan ScanBlock(char* block, std::size_t n) {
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
  return scan;
}

// The read lane scans the block too, so that the run only takes it.
void ReadJob(void* context) {
  BlockJob& job = *static_cast<BlockJob*>(context);
  job.got = platform::ReadSome(job.handle, job.bytes, job.size, job.failure);
  if (job.got >= 0) job.scan = ScanBlock(job.bytes, static_cast<std::size_t>(job.got));
}

// The block that line input takes its lines from next.
void TakeBlock(LineInput& state, const BlockScan& scan) {
  state.start = 0;
  state.end = scan.end;
  state.source_done = scan.source_done;
  state.has_nul = scan.has_nul;
  state.view_end = scan.has_nul ? 0 : scan.end;
  KORVANTE_ASSERT(scan.end <= kChannelBufferSize);
}

// Gives the read of the next block to the read lane, into the spare block.
void ReadAhead(LineInput& state) {
  if (!state.spare) state.spare = channels::NewSpareBlock(kChannelBufferSize + kLineSlack);
  if (!state.spare) return;
  state.job = channels::SpareBlockJob(state.handle, state.spare.get());
  state.job.ticket = platform::GiveJob(platform::Lane::Reads, ReadJob, &state.job);
}

// Refills the input block and finds its line ends; false when nothing more can be read.
bool Refill(LineInput& state, Place place) {
  if (state.start < state.end) return true;
  if (state.source_done) return false;
  if (state.job.given) {
    // The block was read ahead. Should its read have failed, a write given before now
    // that failed too is reported first, as the end of every run is.
    platform::WaitForJob(platform::Lane::Reads, state.job.ticket);
    state.job.given = false;
    if (state.job.got < 0) FatalError(state.job.failure, place);
    state.buffer.swap(state.spare);
    TakeBlock(state, state.job.scan);
  } else {
    Failure failure = Failure::None;
    const long long n = platform::ReadSome(state.handle, state.buffer.get(), kChannelBufferSize, failure);
    if (n < 0) FatalError(failure, place);
    TakeBlock(state, ScanBlock(state.buffer.get(), static_cast<std::size_t>(n)));
  }
  // From the second block on, the next one is read while this one is taken; a look at
  // a file's first block alone (the cell scan's) reads no more of it.
  if (!state.source_done && ++state.blocks_read >= 2) ReadAhead(state);
  return state.start < state.end || Refill(state, place);
}

// Moves past NUL bytes, which are never part of a line; false at the end of the file.
bool SkipNuls(LineInput& state, Place place) {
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


}  // namespace

namespace channels {

void StartLineInput(Channel channel, platform::Handle handle) {
  LineInput& state = InputOf(channel);
  state.handle = handle;
  state.lines_read = 0;
  state.buffer = NewBlock(kChannelBufferSize + kLineSlack);
  TakeBlock(state, BlockScan{});
}

void ForgetLineInput(Channel channel) {
  LineInput& state = InputOf(channel);
  const std::uint64_t lines_read = state.lines_read;
  state = LineInput{};
  state.lines_read = lines_read;
}

void* TakeOwnLineInputs() { return TakeOwnRecords(inputs); }
void DropOwnLineInputs(void* previous) { DropOwnRecords(inputs, previous); }

}  // namespace channels

namespace {

KORVANTE_NOINLINE bool AtEndOfBlock(LineInput& state, Place place) { return !SkipNuls(state, place); }

}  // namespace

bool AtEndOfFile(Channel channel, Place place) {
  LineInput& state = InputOf(channel);
  // Bytes left in a block without NULs: the next of them is the next line's.
  if (state.start < state.view_end) return false;
  return AtEndOfBlock(state, place);
}

namespace {

// The usual end of a line, which lets it be handed out where it stands: its CR at `cr`
// lies before view_end (so it is a CR of the block, not the mark at its end, and the
// block holds no NUL), an LF follows it, and the line itself does not end in an LF,
// for a CR right behind an LF belongs to the line.
bool EndsAtUsualCrLf(const LineInput& state, std::size_t start, std::size_t cr) {
  const char* const block = state.buffer.get();
  return cr + 1 < state.view_end && block[cr + 1] == kLF && (cr == start || block[cr - 1] != kLF);
}

// A line that is not whole in the block, a line of a block with NULs, and one with a
// CR of its own: made in the channel's spill text.
KORVANTE_NOINLINE PaddedLine ReadSpilledLine(LineInput& state, Place place) {
  if (!SkipNuls(state, place)) FatalError(Failure::InputPastEnd, place);
  ++state.lines_read;
  Text& line = state.spill;
  line.clear();
  while (Refill(state, place)) {
    const char* const block = state.buffer.get();
    const std::size_t cr = NextLineEnd(state, state.start);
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
  return LineInputMaker::Make(line.data(), length);
}

}  // namespace

PaddedLine ReadTextLineView(Channel channel, Place place) {
  LineInput& state = InputOf(channel);
  // The usual line: wholly in the block, ended by CR LF, no NUL in the block; it is
  // handed out where it stands.
  const char* const block = state.buffer.get();
  const std::size_t start = state.start;
  const std::size_t cr = NextLineEnd(state, start);
  KORVANTE_ASSERT(cr <= state.end);
  if (EndsAtUsualCrLf(state, start, cr)) {
    state.start = cr + 2;
    ++state.lines_read;
    return LineInputMaker::Make(block + start, cr - start);
  }
  return ReadSpilledLine(state, place);
}

LinesAhead LinesAheadOf(Channel channel) {
  const LineInput& state = InputOf(channel);
  const std::size_t size = state.start < state.view_end ? state.view_end - state.start : 0;
  return LineInputMaker::MakeAhead(state.buffer.get() + state.start, size);
}

void TakeLinesAhead(Channel channel, std::size_t bytes, std::size_t lines) {
  LineInput& state = InputOf(channel);
  KORVANTE_ASSERT(bytes <= (state.start < state.view_end ? state.view_end - state.start : 0));
  KORVANTE_ASSERT(bytes == 0 || (lines > 0 && bytes >= 2 &&
                                 std::memcmp(state.buffer.get() + state.start + bytes - 2, "\r\n", 2) == 0));
  state.start += bytes;
  state.lines_read += lines;
}

std::uint64_t LinesRead(Channel channel) { return InputOf(channel).lines_read; }

std::size_t FindInLine(PaddedLine line, char c) {
#if defined(KORVANTE_SSE2)
  // Lines up to 48 bytes, nearly all, in three vectors: the slack behind the line holds
  // what the last of them reads past its end.
  static_assert(48 <= kLineSlack);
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
  const std::size_t at = line.text().find(c);
  return at == std::string_view::npos ? line.size() : at;
}

}  // namespace korvante
