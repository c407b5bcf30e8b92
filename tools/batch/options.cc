// The batch's command line: its help, its options, and the list of sources a file holds
// (UTF-8, or UTF-16 as PowerShell writes it).
#include "batch/batch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool.h"
#include "program/program.h"

namespace korvante::tiles {

// Turns the batch's arguments into a BatchOptions and holds the help text for them.
// ReadBatchOptions takes the options one at a time. Numbers go through ReadCount, and a --list
// file goes through ReadList, which adds its names to the same sources vector that the ArgReader
// is given. ReadList brings either encoding to UTF-8 before it splits the text into names. Checks
// that involve several options, or one that is missing, wait until the arguments are all read, so
// they do not depend on option order.
const std::string_view kBatchHelp =
    "usage: korvante-tiles batch [options] -o OUTDIR SOURCE.ASM...\n"
    "\n"
    "Converts many sources with korvante, each in a folder of its own under OUTDIR\n"
    "(OUTDIR/NAME for NAME.ASM; a second source of the same name gets NAME-2; a\n"
    "source named twice is one cell). The source is copied there as SOURCE.ASM,\n"
    "and korvante runs there on the answers in ANSWERS.TXT, its console going to\n"
    "korvante.log. Several run at a time. Before each run the source is checked\n"
    "(its cell, and that its tiles are there).\n"
    "\n"
    "korvante is looked for in this tool's own folder, then in the folder above it\n"
    "when that holds CMakeCache.txt (a build tree), then on the PATH; --korvante\n"
    "names another.\n"
    "\n"
    "Each cell that ends gets a line in OUTDIR/batch-record.jsonl. Run the same\n"
    "command again after a stop (Ctrl-C, a crash): a done cell is kept while its\n"
    "source, mode, tile folder, tiles, korvante and output are as recorded; the\n"
    "others run again. An earlier run's files in a folder are moved into its\n"
    "earlier/ folder first; no output is ever replaced. The check's findings on a\n"
    "cell are in its check.log.\n"
    "\n"
    "At the end of every run the record is drawn as OUTDIR/batch-map.geojson (per\n"
    "shard as the record): a polygon a cell, in the cell of its cell statement, with\n"
    "its state, reason, output, counts, heights and time, for QGIS or ogrinfo; and\n"
    "OUTDIR/batch-map.png, the region north up with each cell in its state's\n"
    "colour over the relief of the tiles in --tiles DIR.\n"
    "\n"
    "options:\n"
    "  -o, --out OUTDIR   where the cells' folders and the record go (made if missing)\n"
    "  --tiles DIR        the folder of the NxxEyyyB.DEM tiles (else korvante's default)\n"
    "  --nodem            convert without elevation data (every height 0)\n"
    "  --jobs N           runs at a time (default: one a processor)\n"
    "  --list FILE        more sources, one name a line\n"
    "  --korvante PATH    the korvante program to run\n"
    "  --no-check         run korvante without checking the source first\n"
    "  --no-map           write no OUTDIR/batch-map.geojson and batch-map.png\n"
    "  --force            convert done cells again (their files go into earlier/)\n"
    "  --shard K/N        only the K-th of every N cells of the sorted list (K from 1),\n"
    "                     recorded in OUTDIR/batch-record-K-of-N.jsonl\n"
    "  -h, --help         show this text\n"
    "\n"
    "Ctrl-C starts no new cell and lets the running ones finish; a second Ctrl-C ends\n"
    "them. Exit code 0 when every cell is done, 1 when any failed or was not done.";

namespace {

unsigned ReadCount(std::string_view text, std::string_view option, std::int64_t min, std::int64_t max) {
  std::int64_t value = 0;
  // The parsed value is used below without another test, so this relies on UsageError not
  // returning.
  if (!ReadWhole(text, min, max, value)) {
    UsageError("option " + std::string(option) + " takes a whole number from " + std::to_string(min) +
               " to " + std::to_string(max) + ", not '" + std::string(text) + "'");
  }
  // The callers' bounds run from 1 to at most 1000000, so the cast loses nothing.
  return static_cast<unsigned>(value);
}

// Needs at + 1 to be inside bytes. Each byte goes through unsigned char first, since a plain char
// of 0x80 or more may be negative and would set the high bits. The bytes 3D D8 give 0xD83D.
std::uint32_t Utf16Unit(std::string_view bytes, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(bytes[at])} |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8;
}

// UTF-16 text, low byte first (as PowerShell's ">" writes it), as UTF-8.
std::string Utf8OfUtf16(std::string_view bytes) {
  std::string text;
  // A single byte left at the end is ignored. ReadList can leave one, because it puts an LF byte
  // after the last piece of the file too.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    std::uint32_t unit = Utf16Unit(bytes, at);
    // A high surrogate is joined only with a low one right after it; the second test keeps the
    // read of that unit inside the text.
    if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < bytes.size()) {
      const std::uint32_t low = Utf16Unit(bytes, at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // Each half carries ten bits of the code point above 0x10000. For D83D DE00 that is
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        // The low half is used up here, and the loop's own step then passes the high one.
        at += 2;
      }
    }
    // The value decides the number of UTF-8 bytes: one below 0x80, two below 0x800, three below
    // 0x10000, else four. The first byte holds the top bits and the later ones six bits each, so
    // 0x1F600 becomes F0 9F 98 80.
    if (unit < 0x80) {
      text.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      text.push_back(static_cast<char>(0xC0 | unit >> 6));
      text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else if (unit < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | unit >> 12));
      text.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | unit >> 18));
      text.push_back(static_cast<char>(0x80 | (unit >> 12 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return text;
}

// One name a line, in UTF-8 (a byte order mark is dropped) or in UTF-16 with its mark.
void ReadList(const std::string& list, std::vector<std::string>& sources) {
  std::string text;
  {
    FileLines lines(Shown(PathOf(list)));
    std::string line;
    // The lines whole, LFs put back: the text may be UTF-16, whose LF is two bytes.
    while (lines.Next(line)) text += line + '\n';
    // Next returns false at the end of the file and after a failed read alike, so only failure()
    // tells a whole list from a cut one.
    if (lines.failure() != korvante::Failure::None) {
      Failed(list + ": cannot read the list: " + std::string(FailureMeaning(lines.failure())));
    }
  }
  // The mark has to go before the split: left in place, it would become part of the first name.
  if (text.starts_with("\xFF\xFE")) {
    text = Utf8OfUtf16(std::string_view(text).substr(2));
  } else if (text.starts_with("\xEF\xBB\xBF")) {
    text.erase(0, 3);
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its LF; end + 1 then lies past the text and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A CR LF file leaves its CR here. It is dropped before the empty test, so that a blank line
    // of such a file gives no source. Other blanks stay part of the name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) sources.push_back(line);
    start = end + 1;
  }
}

}  // namespace

// An option given twice keeps its last value, except --list, whose files add up. Sources may
// repeat here: PlanCells sorts them and makes one cell of equal names.
BatchOptions ReadBatchOptions(Args args) {
  BatchOptions options;
  ArgReader reader(args);
  while (reader.NextOption(options.sources)) {
    const std::string_view option = reader.Current();
    if (option == "-o" || option == "--out") {
      options.out_dir = std::string(reader.Value());
    } else if (option == "--tiles") {
      options.tiles = std::string(reader.Value());
    } else if (option == "--nodem") {
      options.nodem = true;
    } else if (option == "--jobs") {
      options.jobs = ReadCount(reader.Value(), option, 1, 1024);
    } else if (option == "--list") {
      ReadList(std::string(reader.Value()), options.sources);
    } else if (option == "--korvante") {
      options.korvante = std::string(reader.Value());
    } else if (option == "--no-map") {
      options.map = false;
    } else if (option == "--no-check") {
      options.check = false;
    } else if (option == "--force") {
      options.force = true;
    } else if (option == "--shard") {
      const std::string_view value = reader.Value();
      const std::size_t slash = value.find('/');
      if (slash == std::string_view::npos) UsageError("option --shard takes K/N, such as 1/4");
      // N is read before K because it is K's upper bound: 3/4 passes, 5/4 is refused. N starts at
      // 1, since shards == 0 means an unsharded batch in ShardCells and in the file names.
      options.shards = ReadCount(value.substr(slash + 1), option, 1, 1000000);
      options.shard = ReadCount(value.substr(0, slash), option, 1, options.shards);
    } else {
      reader.Unknown();
    }
  }
  if (options.out_dir.empty()) UsageError("no output folder given (-o OUTDIR)");
  // This comes after the loop so that sources from a list count too; a list with only blank lines
  // ends here as well.
  if (options.sources.empty()) UsageError("no source given");
  // options.tiles is tested for being given, not for its text, so an empty folder name also
  // conflicts with --nodem.
  if (options.tiles && options.nodem) UsageError("--tiles and --nodem exclude each other");
  return options;
}

}  // namespace korvante::tiles
