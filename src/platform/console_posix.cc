// The console on POSIX: standard input read in lines, standard output written whole, and
// the terminal's mode for the error report's key wait, put back also when a signal comes.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace korvante::platform {
namespace {

struct ConsoleInput {
  char buffer[4096];
  std::size_t start = 0;
  std::size_t end = 0;
  bool ended = false;
};
ConsoleInput console_input;

int tty_checked = 0;  // bit 1: input checked, bit 2: output checked
bool input_is_tty = false;
bool output_is_tty = false;

// The terminal mode to put back when a signal arrives during the key wait.
struct termios saved_mode;
volatile sig_atomic_t mode_saved = 0;
const int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[4];

void RestoreAndReraise(int signal_number) {
  if (mode_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_saved = 0;
  for (std::size_t i = 0; i < 4; ++i) ::sigaction(kRestoreSignals[i], &previous_actions[i], nullptr);
  ::raise(signal_number);
}

}  // namespace

void ConsoleStart() {
  // Neither a console that went away nor a file past the process's size limit ends the
  // run by a signal: the write fails instead (EPIPE, EFBIG), the console write is given
  // up and the file's is a full disk, reported where it failed.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // A console stream that was closed before the start is the empty device: otherwise the
  // next file opened would take its number, and the console's lines would go into it.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) ::close(null);  // the number was taken meanwhile
    }
  }
  console_input.start = console_input.end = 0;
  console_input.ended = false;
  tty_checked = 0;
}

void ConsoleEnd() {}

void ConsoleWrite(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a console that cannot be written to is not a reason to stop converting
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool ConsoleReadLine(std::string& line) {
  line.clear();
  bool got_any = false;
  for (;;) {
    if (console_input.start == console_input.end) {
      if (console_input.ended) break;
      ssize_t n = ::read(STDIN_FILENO, console_input.buffer, sizeof console_input.buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        console_input.ended = true;
        break;
      }
      console_input.start = 0;
      console_input.end = static_cast<std::size_t>(n);
    }
    got_any = true;
    const char* begin = console_input.buffer + console_input.start;
    const char* stop = console_input.buffer + console_input.end;
    const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin)));
    if (lf == nullptr) {
      line.append(begin, stop);
      console_input.start = console_input.end;
      continue;
    }
    line.append(begin, lf);
    console_input.start = static_cast<std::size_t>(lf - console_input.buffer) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  if (!got_any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool InputIsTerminal() {
  if (!(tty_checked & 1)) {
    input_is_tty = ::isatty(STDIN_FILENO) == 1;
    tty_checked |= 1;
  }
  return input_is_tty;
}

bool OutputIsTerminal() {
  if (!(tty_checked & 2)) {
    output_is_tty = ::isatty(STDOUT_FILENO) == 1;
    tty_checked |= 2;
  }
  return output_is_tty;
}

void ClearScreen() {
  if (OutputIsTerminal()) ConsoleWrite("\x1b[H\x1b[2J");
}

void WaitForKey() {
  struct termios mode;
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  saved_mode = mode;
  mode_saved = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < 4; ++i) ::sigaction(kRestoreSignals[i], &action, &previous_actions[i]);

  struct termios raw = mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  ::usleep(500000);
  // Keys pressed before the message was read do not count.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  console_input.start = console_input.end = 0;
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }

  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  mode_saved = 0;
  for (std::size_t i = 0; i < 4; ++i) ::sigaction(kRestoreSignals[i], &previous_actions[i], nullptr);
}

}  // namespace korvante::platform
