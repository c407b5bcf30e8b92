// Child processes for the tile tool's batch: a program started in a folder of its own,
// its standard input read from one file and its console written to another, with no
// shell between. One implementation per host (process_posix.cc, process_win32.cc).
#pragma once

#include <cstdint>
#include <string>

namespace korvante::platform {

// What to start. Every name is UTF-8; relative names are taken from the caller's
// working folder, not from `folder`.
struct ChildStart {
  std::string program;  // the executable
  std::string folder;   // its working folder
  std::string input;    // an existing file, read as its standard input
  std::string log;      // created (or emptied) for its standard output and error
};

// A started child: a process id on POSIX, a process handle on Windows.
struct Child {
  std::intptr_t id = -1;
};

// How a child ended: its exit code, or (POSIX) the signal that ended it.
struct ChildEnd {
  int exit_code = -1;
  int signal = 0;
};

// Starts the program. False with the system's words in `error` when it cannot be
// started (the program, the folder or a file missing, no right to run it). The child
// does not see the terminal's Ctrl-C, and where the host allows it, it ends with the
// thread or process that started it. It never throws; where there is no memory for the
// words, `error` is left empty. The child inherits its three standard streams alone.
bool StartChild(const ChildStart& start, Child& child, std::string& error) noexcept;

// Waits until the child has ended and tells how. The ended child is kept (so that
// StopChild on it is harmless) until ForgetChild.
ChildEnd WaitChild(const Child& child);
void ForgetChild(Child& child);

// Ends a running child at once; it is still waited for and forgotten as any other.
void StopChild(const Child& child);

// From now on Ctrl-C (SIGINT, the console's Ctrl-C and Ctrl-Break) no longer ends this
// process: each one is counted, for InterruptCount.
void CountInterrupts();
int InterruptCount();

// The number of processors this process may run on, at least 1.
unsigned ProcessorCount();

// The full name of the program `name` (the host's ending for programs added): the one in
// the folder of this process's executable, else, in a build tree, the one in the folder
// above it, else the first on the PATH; empty when there is none.
std::string FindProgram(const std::string& name);

// Where FindProgram looks, in its order, for a message: "in DIR, in DIR, or on the PATH
// (the PATH's value)".
std::string ProgramPlaces();

}  // namespace korvante::platform
