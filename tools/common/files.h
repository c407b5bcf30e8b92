// The tool's files: reading an input file piece by piece, and writing
// a new file (a tile, a picture, a header) so that it appears under its name whole or
// not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvante::tiles {

// Every name the tool opens, creates, renames or lists goes through this file. Names
// arrive as UTF-8 text (on Windows too, where the platform makes them the system's wide names),
// and each failure names the path and the system's reason.

// The path of a name the user gave, as UTF-8 text.
std::filesystem::path PathOf(std::string_view name);

// The path as the user wrote it, as UTF-8 text: for messages and for korvante's own code.
std::string Shown(const std::filesystem::path& path);

// True when the name leads to something: a file, a folder, or what a link points to.
bool Exists(const std::filesystem::path& path);

// Why the existing file `path` does not open for reading, in the system's words; empty
// when it opens, when it is a folder or when nothing of that name exists.
std::string ReadRefusal(const std::filesystem::path& path);

// Makes `folder` when nothing of that name exists (one level, as mkdir does); true when it
// was made here. Failed() when a file stands in its place or the folder cannot be made.
bool MakeFolder(const std::filesystem::path& folder);

// Removes `folder` if it is empty; anything in it keeps it. The system's reason when it
// stays, empty when it is gone.
std::string RemoveEmptyFolder(const std::filesystem::path& folder);

// The batch's calls, each giving the system's reason as a value (empty when it went
// through), for the sentence its caller makes of it.

// The whole of a small file (a list of names): its bytes, or why it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// Makes `folder` and each missing folder on the way to it; one that is there is fine, a
// file in the way is not.
std::string MakeFolders(const std::filesystem::path& folder);

// The entries of `folder` (files, folders, links; not "." and ".."), in the host's order.
std::string FolderEntries(const std::filesystem::path& folder, std::vector<std::filesystem::path>& entries);

// Gives the entry `from` the name `to`, replacing a file of that name.
std::string MoveEntry(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file `file` (never a folder).
std::string RemoveOneFile(const std::filesystem::path& file);

// An existing regular file opened for reading from its start.
class InputFile {
 public:
  // Opens `path`; Failed() naming it when it is missing, not a regular file or unreadable.
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uintmax_t Size() const { return size_; }
  // Reads the next `size` bytes; Failed() on a read error or when the file ends first.
  void Read(unsigned char* buffer, std::size_t size);
  // Reads `size` bytes from byte `offset`, leaving where Read goes on undefined: a file is
  // read one way or the other. Failed() as Read, the failure in the host layer's words.
  void ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t size);

 private:
  std::filesystem::path path_;
  korvante::platform::Handle handle_ = korvante::platform::kNoHandle;
  std::uintmax_t size_ = 0;
};

// Failed() when `output` is the file `input` under any name: the same path, a link or a
// hard link. An `output` that does not exist yet is never the input.
void RefuseSameFile(const std::filesystem::path& output, const std::filesystem::path& input);

// A file being written: a temporary file beside the target, moved to the target name by
// Commit. Destroyed without Commit (a failure on the way), it removes the temporary file.
class NewFile {
 public:
  // Refuses a directory, and an existing target unless `replace`; then creates the
  // temporary file. Failed() with the reason.
  NewFile(const std::filesystem::path& target, bool replace);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Appends bytes; Failed() when they cannot be written.
  void Write(const unsigned char* bytes, std::size_t size);
  // Closes the temporary file and gives it the target name. Without `replace`, a target
  // that appeared meanwhile is still kept and the new tile is dropped. Failed() on any
  // error, and the temporary file is then gone.
  void Commit();

 private:
  void Close();
  void Finish();
  // Closes and removes the temporary file, if there is one.
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path temporary_;  // empty once it has the target name or is removed
  bool replace_;
  korvante::platform::Handle handle_ = korvante::platform::kNoHandle;
};

}  // namespace korvante::tiles
