// The host system as the program sees it: console, files and names. One set of files per
// host (names_, files_, exact_, holds_, console_, lanes_ with _posix.cc or _win32.cc),
// chosen by the build; nothing else in the code knows the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace korvante::platform {

// An open file of the host: a descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Which file an open handle is, whatever name it was opened by. An identity that could
// not be read is no file's: it is the same as none, itself included, so that two
// failures are never taken for one file held open twice.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;
};

// True when both identities are known and are the same file's.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// The result of opening: a handle, or the failure and no handle.
struct Opened {
  Handle handle = kNoHandle;
  Failure failure = Failure::None;
};

// --- names -------------------------------------------------------------------------

// The host path for a name as typed or built by the program (drive letter and "\" on
// a DOS-style name). Lengths and positions are always worked out on the name itself.
std::string HostPath(std::string_view name);

// The name an answer read from standard input gives an existing file by: the answer as
// it stands where that names a file; on Windows, where it does not, the answer read in
// the console's input code page (the OEM code page where standard input is not a
// console), as UTF-8, when that names one, as cmd's echo writes an answers file;
// otherwise the answer as it stands. POSIX takes every answer as it stands.
std::string NameOfAnswer(std::string_view answer);

// --- files -------------------------------------------------------------------------

// Opens an existing file for reading. When the exact path does not exist, each path
// component is looked up ignoring the case of A-Z. A directory does not open.
Opened OpenExisting(std::string_view name);

// Creates a new file for writing. An existing entry of that name (file, directory,
// link, pipe) fails, so nothing is ever written through another name.
Opened CreateNew(std::string_view name);

// Opens the file of exactly this name for adding to its end, made empty where there is
// none; it can also be read (ReadAt), to see how it ends. Only a file opens.
Opened OpenToAppend(std::string_view name);

// Makes the folder, and each folder on the way to it that is missing; one that is there
// already is fine. A file in the way fails.
Failure MakeFolders(std::string_view name);

// True when the exact path names an entry that is neither a directory nor a link to
// one: a file, a link to a file, a link that leads nowhere.
bool EntryExists(std::string_view name);

// Removes the entry of exactly this name (a link itself, not what it points to), so
// that a new file can take the name. A directory or a link to one is not removed, nor
// is a read-only file (no write permission for anyone on POSIX, the read-only mark on
// Windows, whoever runs the program) or one that this user may not write.
Failure RemoveEntry(std::string_view name);

// The identity of the file a name leads to (through links); false when there is none.
bool IdentityOfName(std::string_view name, FileIdentity& identity);

// The identity of an open file; an unknown one when the host cannot tell.
FileIdentity IdentityOf(Handle handle);

// The length in bytes of an open file; false when the host cannot tell.
bool LengthOf(Handle handle, std::uint64_t& length);

// Reads up to `size` bytes; returns how many, 0 at the end of the file; -1 on failure.
long long ReadSome(Handle handle, char* buffer, std::size_t size, Failure& failure);

// Reads up to `size` bytes from byte `offset` (0-based), looping over partial reads;
// returns how many were read, fewer only at the end of the file; -1 on failure.
long long ReadAt(Handle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 Failure& failure);

// Writes all bytes or reports why not.
Failure WriteAll(Handle handle, const char* bytes, std::size_t size);

Failure Close(Handle handle);

// --- the tile tool's files ---------------------------------------------------------

// The tool names its files as the user wrote them: a UTF-8 name is taken exactly (no
// drive letter dropped, no "\\" turned, no letter-case lookup; on Windows made wide as
// every name is). Each call gives the host's error number (errno's, Windows errors in
// the same numbers) for HostErrorWords, 0 when it went through. A name holding a NUL is
// refused with EINVAL: the host would take a shorter name, another file's.
struct ExactOpened {
  Handle handle = kNoHandle;
  int error = 0;
};

// Opens an existing entry of exactly this name for reading.
ExactOpened OpenExact(std::string_view name);
// Creates a file of exactly this name for writing; EEXIST for any entry already there.
ExactOpened CreateExclusive(std::string_view name);
// Reads up to `size` bytes of a file that OpenExact opened: how many, 0 at the end of
// the file; -1 with `error` set on failure.
long long ReadExact(Handle handle, char* buffer, std::size_t size, int& error);
// Writes every byte to a file that CreateExclusive made.
int WriteExact(Handle handle, const char* bytes, std::size_t size);
// Closes a file of OpenExact or CreateExclusive; the handle is gone even when it fails.
int CloseExact(Handle handle);
// Gives `from` the name `to`, replacing a file of that name.
int RenameOver(std::string_view from, std::string_view to);
// Gives the file `from` the further name `to`, a hard link; EEXIST where `to` is taken.
int LinkNew(std::string_view from, std::string_view to);
// Removes the file of exactly this name (a link itself, not what it leads to).
int RemoveFile(std::string_view name);
// Makes one folder; EEXIST where an entry of that name is there.
int MakeDirectory(std::string_view name);
// Removes an empty folder; ENOTEMPTY while anything is in it.
int RemoveEmptyDirectory(std::string_view name);
// The names in a folder (UTF-8, "." and ".." left out, in the host's order) put in
// `names`; `folder` as the user wrote it, empty for the current one.
int ListFolder(std::string_view folder, std::vector<std::string>& names);
// True where the command line reaches the program with `*` and `?` as typed (Windows,
// whose shell expands no patterns); false where the shell has expanded them (POSIX).
bool ArgumentsHoldPatterns();
// The host's words for an error number, as the C library gives them ("No such file or
// directory").
std::string HostErrorWords(int error);

// The host's own string for a name, std::filesystem's native form (wide on Windows by
// the same rule, the bytes themselves on POSIX), and back as UTF-8 text.
#if defined(_WIN32)
using NativeName = std::wstring;
#else
using NativeName = std::string;
#endif
NativeName NativeOfName(std::string_view name);
std::string NameOfNative(const NativeName& native);

#if defined(_WIN32)
// A wide argument of the command line (wmain's) as UTF-8 text; a lone surrogate becomes
// U+FFFD.
std::string NameOfWide(const wchar_t* wide);
#endif

// --- job threads -------------------------------------------------------------------

// Work for a job thread: the reading and writing of whole file blocks, so that the
// host's copying of them overlaps the program's own work. The rules of the lanes:
// - GiveJob, WaitForJob and WaitForJobs are called from the program's main thread
//   only: each lane has that one giver, and its tickets count that thread's jobs.
// - A job never throws and never ends the run: nothing on its thread would catch it.
//   It leaves what went wrong in its context, for the main thread to report once it
//   has waited for the job.
// - The context, and whatever the job reads or writes, stays untouched by the main
//   thread until it has waited for the job.
// - A lane's thread serves the whole process: the end of a run waits for every job
//   given (WaitForJobs); the thread then waits for the next run's jobs.
using JobFunction = void (*)(void* context);
// Each lane has a thread of its own, so that reading ahead and writing behind do not
// wait for each other; each thread that gives jobs has lanes of its own, and waits for
// its own jobs only.
enum class Lane { Reads, Writes };
// Which job it was, to wait for it: a lane's jobs are numbered from 1 in the order given.
using JobTicket = std::uint64_t;
// Runs `job` on the lane's thread once every job given to the lane before it has run.
// Where no thread can be started, the job runs here and now, before GiveJob returns.
JobTicket GiveJob(Lane lane, JobFunction job, void* context);
// Returns once the job, and every job given to the lane before it, has run; what they
// wrote can then be read.
void WaitForJob(Lane lane, JobTicket ticket);
// Returns once every job this thread gave to any lane has run.
void WaitForJobs();

// --- the working folder ------------------------------------------------------------

// How taking a folder's hold ended.
enum class FolderHoldResult {
  // The folder is this process's: held, or a folder that cannot be held at all (no locks
  // on its file system, a folder that cannot be written), taken as free.
  Held,
  // Another process holds it.
  Taken,
  // An entry that is not a plain lock file (a directory, a link, a pipe, a file this
  // user may not open) stands where the lock file goes, and the folder itself cannot be
  // held either: unheld, another run could not be kept out.
  InTheWay,
};

// The name of korvante's lock file in a folder it holds (POSIX; Windows holds by a named
// mutex and has no file).
inline constexpr std::string_view kFolderLockName = ".korvante-folder.lock";

// korvante's hold of a folder, so that no other run can replace TEMP1.TMP or take an
// output name while one converts there. On POSIX every hold that can be had is taken: a
// lock on the plain lock file of the folder (made readable by everyone, never opened
// through a link) and a lock on the folder itself where it can be read; two runs then
// always meet at one. On Windows a named mutex after the folder's identity. The host lets
// go of it when the process ends, however it ends (on POSIX the empty lock file stays
// until the next run takes it over); on Windows the thread that took it lets go of it.
struct KorvanteHold {
  Handle file = kNoHandle;    // the lock file (the mutex on Windows)
  Handle folder = kNoHandle;  // the folder itself
  std::string lock_file;      // the lock file's path, when this hold made or took it
};
FolderHoldResult HoldKorvanteFolder(std::string_view folder, KorvanteHold& hold);
// Lets go of the hold, if there is one, and removes the lock file if it is the hold's
// own and still empty.
void LetGoOfKorvanteFolder(KorvanteHold& hold);

// korvante's hold of the working folder for this process alone, as HoldKorvanteFolder.
FolderHoldResult HoldWorkingFolder();
// Lets go of the hold, if this process has it, and leaves nothing of it in the folder.
void ReleaseWorkingFolder();

// Another folder held by a tool for a job of its own, korvante's hold left alone: on
// POSIX by a lock on the plain file `lock_name` in the folder, made and removed as
// korvante's lock file is; on Windows by a named mutex named after `lock_name`. Taken
// when another process holds it; a folder that cannot be held is taken as free.
struct FolderHold {
  Handle handle = kNoHandle;
  std::string lock_file;
};
FolderHoldResult HoldFolder(std::string_view folder, std::string_view lock_name, FolderHold& hold);
// Lets go of the hold, if there is one.
void LetGoOfFolder(FolderHold& hold);

// --- console -----------------------------------------------------------------------

// Called at the start and at the end of every run: resets what a run leaves behind.
// ConsoleEnd puts the console back as ConsoleStart found it; a second call does nothing.
// From ConsoleStart on, a closed console or a file past the process's size limit makes a
// write fail, never ends the process.
void ConsoleStart();
void ConsoleEnd();

void ConsoleWrite(std::string_view bytes);

// Reads one answer line (LF ends it, a CR before the LF is dropped, a last line
// without LF counts). False when the input has ended and nothing was read. Once ended,
// the input is not read again until ConsoleStart, whatever it would give.
bool ConsoleReadLine(std::string& line);

bool InputIsTerminal();
bool OutputIsTerminal();

// Clears the screen when the output is a terminal; writes nothing otherwise.
void ClearScreen();

// The error report's wait: a short pause, pending input discarded, then one key read
// without echo and without Enter. The terminal's mode is restored afterwards, also when
// a signal interrupts the wait.
void WaitForKey();

}  // namespace korvante::platform
