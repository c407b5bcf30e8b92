// check: what the bytes of a source show before its lines are read: the kind of file,
// its line ends, NUL bytes and an early Ctrl-Z, each with the line korvante reads it in.
#pragma once

#include <cstdint>
#include <string>

namespace korvante::tiles {

struct SourceBytes {
  bool readable = false;
  std::uint64_t size = 0;
  std::uint64_t text_size = 0;  // the bytes before the first Ctrl-Z, all korvante reads
  bool png = false;             // a PNG picture's signature
  bool gzip = false;            // a gzip member's signature (1F 8B 08)
  bool zip = false;             // a zip archive's first record (PK 03 04, or PK 05 06 when empty)
  // UTF-16 text: two bytes a character, the NUL halves of its ASCII letters all in the
  // same place; its byte order and whether it begins with a byte order mark.
  bool utf16 = false;
  bool utf16_big_endian = false;
  bool utf16_bom = false;
  bool binary = false;          // many control characters among its first bytes
  std::uint64_t sniffed = 0;    // how many first bytes were looked at for that
  std::uint64_t control_bytes = 0;
  // Line ends: CR LF, LF alone (korvante reads it as a character of the line), CR alone
  // (korvante ends a line there, as at CR LF); the first of each with its line.
  std::uint64_t crlf = 0;
  std::uint64_t lone_lf = 0;
  std::uint64_t first_lone_lf_line = 0;
  std::uint64_t lone_cr = 0;
  std::uint64_t first_lone_cr_line = 0;
  std::uint64_t program_lines = 0;  // as korvante splits them
  std::uint64_t lf_lines = 0;       // as a text split at every LF has them
  std::uint64_t crlf_lines = 0;     // as a text split at CR LF alone has them
  std::uint64_t nul = 0;
  std::uint64_t first_nul_line = 0;
  std::uint64_t ctrl_z_line = 0;   // the line of the first Ctrl-Z
  std::uint64_t after_ctrl_z = 0;  // the bytes behind it, when any of them is more than a blank or a line end
};

// Reads the file that korvante opens under `name`, block by block.
SourceBytes ScanSourceBytes(const std::string& name);

}  // namespace korvante::tiles
