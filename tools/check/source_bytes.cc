// check: one pass over a source's bytes, as korvante's line input splits them.
#include "check/source_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__) && !defined(KORVANTE_PORTABLE)
#include <emmintrin.h>
#endif

#include "platform/platform.h"

namespace korvante::tiles {

namespace {

constexpr std::size_t kBlock = 256 * 1024;
constexpr std::size_t kSniff = 4096;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;
constexpr char kNul = 0;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
constexpr unsigned char kGzipSignature[3] = {0x1f, 0x8b, 8};
constexpr unsigned char kZipSignature[4] = {'P', 'K', 3, 4};
constexpr unsigned char kEmptyZipSignature[4] = {'P', 'K', 5, 6};

bool StartsWith(const char* bytes, std::size_t size, const unsigned char* signature, std::size_t length) {
  return size >= length && std::memcmp(bytes, signature, length) == 0;
}

// UTF-16 of mostly ASCII text, as assembler text is: at least 4 in 10 characters with a
// NUL half on the one side and hardly any on the other. A byte order mark (FF FE, FE FF)
// alone is not taken: those two bytes may begin a text of single bytes.
void LookForUtf16(const char* first, std::size_t size, std::uint64_t even_nul, std::uint64_t odd_nul,
                  SourceBytes& bytes) {
  const std::uint64_t pairs = size / 2;
  if (pairs == 0) return;
  const auto one_sided = [pairs](std::uint64_t many, std::uint64_t few) { return many * 10 >= pairs * 4 && few * 20 < pairs; };
  const bool little = one_sided(odd_nul, even_nul);
  const bool big = one_sided(even_nul, odd_nul);
  if (!little && !big) return;
  bytes.utf16 = true;
  bytes.utf16_big_endian = big;
  const auto b0 = static_cast<unsigned char>(first[0]);
  const auto b1 = static_cast<unsigned char>(first[1]);
  bytes.utf16_bom = big ? b0 == 0xfe && b1 == 0xff : b0 == 0xff && b1 == 0xfe;
}

// A control character that no assembler text holds: all below a blank but the tab, the
// line ends, the form feed and the Ctrl-Z.
bool IsStrayControl(unsigned char byte) {
  return byte < 32 && byte != 9 && byte != 10 && byte != 12 && byte != 13 && byte != 26;
}

// The bytes that end lines, are dropped, or end the file.
bool IsSpecial(char c) { return c == kCR || c == kLF || c == kNul || c == kCtrlZ; }

// Where the CRs, the LFs and the NULs or Ctrl-Zs stand among 64 bytes.
struct Marks {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t stray = 0;
};

Marks MarkBytes(const char* bytes) {
  Marks marks;
#if defined(__SSE2__) && !defined(KORVANTE_PORTABLE)
  const __m128i cr = _mm_set1_epi8(kCR);
  const __m128i lf = _mm_set1_epi8(kLF);
  const __m128i nul = _mm_setzero_si128();
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const auto shift = static_cast<unsigned>(16 * part);
    const auto bits = [&](__m128i match) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(match))} << shift;
    };
    marks.cr |= bits(_mm_cmpeq_epi8(v, cr));
    marks.lf |= bits(_mm_cmpeq_epi8(v, lf));
    marks.stray |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, ctrl_z)));
  }
#else
  for (unsigned i = 0; i < 64; ++i) {
    marks.cr |= std::uint64_t{bytes[i] == kCR} << i;
    marks.lf |= std::uint64_t{bytes[i] == kLF} << i;
    marks.stray |= std::uint64_t{bytes[i] == kNul || bytes[i] == kCtrlZ} << i;
  }
#endif
  return marks;
}

// The line ends as korvante's line input takes them: a CR ends a line, and an LF right
// behind it goes with it; an LF anywhere else is a character of the line, and so is a CR
// right behind such an LF. NUL bytes are dropped, as if they were not there.
struct LineSplit {
  bool in_line = false;      // a byte of the current line was taken
  bool line_ends_lf = false;  // the latest byte taken is an LF of the line
  bool after_end_cr = false;  // the latest byte ended a line with a CR
  bool after_cr = false;      // the latest byte, whatever it did, was a CR
  std::uint64_t crlf_pieces = 0;  // pieces of the text split at CR LF alone
  bool piece_open = false;

  void Take(char c, SourceBytes& bytes) {
    if (c == kNul) {
      if (bytes.nul++ == 0) bytes.first_nul_line = bytes.program_lines + 1;
      return;
    }
    const bool was_after_cr = after_cr;
    after_cr = c == kCR;
    if (c == kLF && was_after_cr) {
      ++bytes.crlf;
      ++crlf_pieces;
      piece_open = false;
    } else {
      piece_open = true;
    }
    if (after_end_cr) {
      after_end_cr = false;
      if (c == kLF) return;
      ++bytes.lone_cr;
      if (bytes.lone_cr == 1) bytes.first_lone_cr_line = bytes.program_lines;
    }
    if (c == kCR && !line_ends_lf) {
      ++bytes.program_lines;
      in_line = false;
      line_ends_lf = false;
      after_end_cr = true;
      return;
    }
    in_line = true;
    line_ends_lf = c == kLF;
    if (c == kLF && bytes.lone_lf++ == 0) bytes.first_lone_lf_line = bytes.program_lines + 1;
  }

  // A block of plain CR LF text, as nearly every block of a source is: no NUL, no
  // Ctrl-Z, every CR followed by an LF and every LF behind a CR, taken in one count.
  // False, with nothing taken, for any other block or where the block before left a
  // line end open.
  bool TakePlainBlock(const char* block, std::size_t n, SourceBytes& bytes, std::uint64_t& lf_count) {
    if (n == 0 || after_cr || after_end_cr || line_ends_lf) return false;
    // Bit i of a word marks byte i of 64: an LF is where a CR was one byte before.
    std::uint64_t lines = 0;
    std::uint64_t carry = 0;  // a CR as the last byte of the 64 before
    std::size_t at = 0;
    for (; at + 64 <= n; at += 64) {
      const Marks marks = MarkBytes(block + at);
      if (marks.stray != 0 || marks.lf != (marks.cr << 1 | carry)) return false;
      carry = marks.cr >> 63;
      lines += static_cast<std::uint64_t>(std::popcount(marks.lf));
    }
    for (; at < n; ++at) {
      const char c = block[at];
      if (c == kNul || c == kCtrlZ || (c == kLF) != (carry == 1)) return false;
      carry = c == kCR ? 1 : 0;
      lines += c == kLF ? 1 : 0;
    }
    if (carry != 0) return false;  // a CR that the next block may end
    bytes.program_lines += lines;
    bytes.crlf += lines;
    crlf_pieces += lines;
    lf_count += lines;
    if (block[n - 1] == kLF) {
      in_line = false;
      piece_open = false;
    } else {
      Take('x', bytes);
    }
    return true;
  }

  void End(SourceBytes& bytes) {
    if (after_end_cr) {
      ++bytes.lone_cr;
      if (bytes.lone_cr == 1) bytes.first_lone_cr_line = bytes.program_lines;
    }
    if (in_line) ++bytes.program_lines;
    bytes.crlf_lines = crlf_pieces + (piece_open ? 1 : 0);
  }
};

}  // namespace

SourceBytes ScanSourceBytes(const std::string& name) {
  SourceBytes bytes;
  const platform::Opened opened = platform::OpenExisting(name);
  if (opened.failure != Failure::None) return bytes;
  std::unique_ptr<char[]> block(new char[kBlock]);
  LineSplit split;
  bool ended = false;  // the first Ctrl-Z was met
  bool more_than_blanks = false;
  std::uint64_t behind = 0;
  std::uint64_t lf = 0;
  char last = 0;
  std::uint64_t even_nul = 0;  // among the sniffed bytes, by the parity of their offset
  std::uint64_t odd_nul = 0;
  char first_bytes[2] = {};
  bytes.readable = true;
  for (;;) {
    Failure failure = Failure::None;
    const long long got = platform::ReadSome(opened.handle, block.get(), kBlock, failure);
    if (got < 0) {
      bytes.readable = false;
      break;
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    if (bytes.size < kSniff) {
      const std::size_t first = bytes.size;
      const std::size_t upto = std::min(kSniff - first, n);
      if (first == 0) {
        bytes.png = StartsWith(block.get(), n, kPngSignature, sizeof kPngSignature);
        bytes.gzip = StartsWith(block.get(), n, kGzipSignature, sizeof kGzipSignature);
        bytes.zip = StartsWith(block.get(), n, kZipSignature, sizeof kZipSignature) ||
                    StartsWith(block.get(), n, kEmptyZipSignature, sizeof kEmptyZipSignature);
      }
      for (std::size_t i = 0; i < upto; ++i) {
        bytes.control_bytes += IsStrayControl(static_cast<unsigned char>(block[i])) ? 1 : 0;
        if (block[i] == kNul) ((first + i) % 2 == 0 ? even_nul : odd_nul) += 1;
        if (first + i < sizeof first_bytes) first_bytes[first + i] = block[i];
      }
      bytes.sniffed += upto;
    }
    bytes.size += n;
    last = block[n - 1];
    if (!ended && split.TakePlainBlock(block.get(), n, bytes, lf)) continue;
    for (std::size_t i = 0; i < n; ++i) {
      // Most bytes are none of the four that count: a run of them is taken as one.
      if (!ended && !IsSpecial(block[i])) {
        split.Take('x', bytes);
        while (i + 1 < n && !IsSpecial(block[i + 1])) ++i;
        continue;
      }
      const char c = block[i];
      if (c == kLF) ++lf;
      if (ended) {
        ++behind;
        if (c != ' ' && c != kCR && c != kLF && c != kCtrlZ && c != kNul && c != '\t') more_than_blanks = true;
        continue;
      }
      if (c == kCtrlZ) {
        ended = true;
        bytes.text_size = bytes.size - n + i;
        split.End(bytes);
        bytes.ctrl_z_line = bytes.program_lines + (split.in_line ? 0 : 1);
        continue;
      }
      split.Take(c, bytes);
    }
  }
  platform::Close(opened.handle);
  if (!ended) {
    bytes.text_size = bytes.size;
    split.End(bytes);
  }
  if (more_than_blanks) bytes.after_ctrl_z = behind;
  bytes.lf_lines = lf + (bytes.size > 0 && last != kLF ? 1 : 0);
  bytes.binary = bytes.sniffed > 0 && bytes.control_bytes * 10 > bytes.sniffed;
  LookForUtf16(first_bytes, bytes.sniffed, even_nul, odd_nul, bytes);
  return bytes;
}

}  // namespace korvante::tiles
