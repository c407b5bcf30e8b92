// The checks of a source as a file: its name as korvante's dialogue takes it, its bytes
// before any line is read, and the output names free in the folder the run writes in.
#include "check/checker.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/files.h"
#include "platform/platform.h"
#include "run/run.h"

namespace korvante::tiles {

namespace {

// Why a source does not open, in the system's words: missing, a folder, no permission.
// Where the name opens as the user wrote it and not as korvante looks it up, the
// program's own failure is told.
std::string WhyNotOpened(const std::string& source, korvante::Failure failure) {
  std::error_code error;
  if (std::filesystem::is_directory(PathOf(source), error)) return korvante::platform::HostErrorWords(EISDIR);
  const korvante::platform::ExactOpened opened = korvante::platform::OpenExact(source);
  if (opened.error != 0) return korvante::platform::HostErrorWords(opened.error);
  korvante::platform::CloseExact(opened.handle);
  return std::string(FailureMeaning(failure));
}

// What to do with a UTF-16 source, by its byte order and mark.
std::string Utf16Text(const SourceBytes& bytes) {
  return std::string("UTF-16 text (") + (bytes.utf16_big_endian ? "big-endian" : "little-endian") +
         (bytes.utf16_bom ? ", with a byte order mark" : ", without a byte order mark") +
         "), two bytes a character where korvante reads one: save it as ANSI text (one byte a character)";
}

}  // namespace

// The name is typed in the source's own folder: at most eight characters before the
// first ".", and a "." at all. The batch types SOURCE.ASM, whatever the source's name.
bool CheckName(CheckRun& run) {
  const std::string& source = run.result.source;
  if (run.options.as_batch) return CheckOpens(run);
  const std::size_t slash = source.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  const korvante::Position dot = korvante::FindText(name, ".");
  const std::size_t before_dot =
      dot == 0 ? 0 : korvante::CharacterCount(std::string_view(name).substr(0, static_cast<std::size_t>(dot - 1)));
  if (dot == 0) {
    Add(run, FindingKind::NameWithoutExtension, 0, "the name " + name + " has no extension: korvante's dialogue refuses it");
  } else if (before_dot > 8) {
    Add(run, FindingKind::NameTooLong, 0,
        "the name " + name + " has " + std::to_string(before_dot) +
            " characters before the dot: korvante's dialogue takes at most 8");
  }
  return CheckOpens(run);
}

bool CheckOpens(CheckRun& run) {
  const std::string& source = run.result.source;
  // Opened and closed as korvante's dialogue tries a name, with the reason kept.
  const korvante::platform::Opened opened = korvante::platform::OpenExisting(source);
  korvante::Failure failure = opened.failure;
  if (failure == korvante::Failure::None) failure = korvante::platform::Close(opened.handle);
  if (failure != korvante::Failure::None) {
    Add(run, FindingKind::CannotOpen, 0, "cannot be opened for reading: " + WhyNotOpened(source, failure));
    return false;
  }
  return true;
}

bool CheckBytes(CheckRun& run, const SourceBytes& bytes) {
  if (!bytes.readable) {
    Add(run, FindingKind::CannotRead, 0, "cannot be read");
    return false;
  }
  if (bytes.size == 0) {
    Add(run, FindingKind::EmptyFile, 0, "the file is empty: korvante writes an output without a polygon");
    return false;
  }
  // Files of another kind, known by their first bytes, in the order they are looked for.
  struct OtherKind {
    bool SourceBytes::*seen;
    FindingKind kind;
    const char* text;
  };
  static constexpr OtherKind kOtherKinds[] = {
      {&SourceBytes::png, FindingKind::PngPicture, "a PNG picture, not an assembler source"},
      {&SourceBytes::gzip, FindingKind::GzipFile,
       "a gzip file, not an assembler source: unpack it (gunzip) and check what it holds"},
      {&SourceBytes::zip, FindingKind::ZipArchive,
       "a zip archive, not an assembler source: unpack it and check what it holds"},
  };
  for (const OtherKind& other : kOtherKinds) {
    if (bytes.*other.seen) {
      Add(run, other.kind, 0, other.text);
      return false;
    }
  }
  if (bytes.utf16) {
    Add(run, FindingKind::Utf16Text, 0, Utf16Text(bytes));
    return false;
  }
  if (bytes.text_size == 0) {
    Add(run, FindingKind::CtrlZFirst, 0,
        "the file begins with a Ctrl-Z (korvante's end of a file): korvante reads nothing");
    return false;
  }
  if (bytes.binary) {
    Add(run, FindingKind::NotText, 0,
        "not a text file: " + std::to_string(bytes.control_bytes) + " of its first " + std::to_string(bytes.sniffed) +
            " bytes are control characters");
    return false;
  }
  if (bytes.lone_lf > 0) {
    const std::string ends = bytes.crlf == 0 && bytes.lone_cr == 0
                                 ? std::string("the lines end in LF alone")
                                 : Plural(bytes.lone_lf, "line ends in LF alone", "line ends are LF alone");
    Add(run, FindingKind::LoneLf, bytes.first_lone_lf_line,
        ends + ", which korvante does not split on: the file has " + std::to_string(bytes.lf_lines) +
            " lines, korvante reads " + std::to_string(bytes.program_lines));
  }
  if (bytes.lone_cr > 0 && bytes.crlf > 0) {
    Add(run, FindingKind::LoneCr, bytes.first_lone_cr_line,
        Plural(bytes.lone_cr, "CR alone", "CRs alone") + " in CR LF text, where korvante ends a line too: " +
            "the file has " + std::to_string(bytes.crlf_lines) + " lines by CR LF, korvante reads " +
            std::to_string(bytes.program_lines));
  }
  if (bytes.nul > 0) {
    Add(run, FindingKind::NulBytes, bytes.first_nul_line,
        Plural(bytes.nul, "NUL byte", "NUL bytes") + ", which korvante drops: it reads the line on without them");
  }
  if (bytes.after_ctrl_z > 0) {
    Add(run, FindingKind::BytesAfterCtrlZ, bytes.ctrl_z_line,
        "a Ctrl-Z, which ends the file for korvante: the " + Plural(bytes.after_ctrl_z, "byte", "bytes") +
            " behind it are never read");
  }
  return true;
}

// The names are those korvante tries, in its order; one that does not open is free.
void CheckOutputNames(CheckRun& run) {
  std::string folder = run.options.work_folder;
  if (!folder.empty()) folder = TileDirectoryPrefix(folder);
  for (int counter = 0; counter <= korvante::kLastOutputCounter; ++counter) {
    if (!korvante::CanOpenForReading(folder + korvante::OutputName(counter))) return;
  }
  Add(run, FindingKind::OutputNamesTaken, 0,
      korvante::OutputName(0) + " to " + korvante::OutputName(korvante::kLastOutputCounter) + " all exist in " +
          (folder.empty() ? std::string("the working folder") : folder) + ": korvante writes nothing");
}

}  // namespace korvante::tiles
