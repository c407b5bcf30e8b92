// The console on Windows: its own API for UTF-8 output, answers read as UTF-8 whatever the
// input code page, and one key for the error report; the output code page put back at the
// end and on Ctrl-C.
#include "platform/platform.h"
#include "platform/win32_host.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace korvante::platform {
namespace {

using win32::ChunkOf;

// Bytes read from standard input and not yet handed out as a line.
std::string pending_input;
// Standard input has ended: nothing more is read from it in this run, as on POSIX, even
// when a pipe or file would give more later.
bool input_ended = false;

// The console output code page to put back at the end of the run; 0 when there is
// none. The break handler runs on a thread of its own, hence atomic.
std::atomic<UINT> saved_output_code_page{0};
bool break_handler_installed = false;

void RestoreConsole() {
  const UINT code_page = saved_output_code_page.exchange(0);
  if (code_page != 0) SetConsoleOutputCP(code_page);
}

// Ctrl-C, Ctrl-Break or a closed window: the console is the user's again before the
// default handler ends the process.
BOOL WINAPI OnConsoleBreak(DWORD) {
  RestoreConsole();
  return FALSE;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Appends the next piece of a console line, as UTF-8 whatever the console's input code
// page is, so that what is typed is the same text in names and in the echo. False at
// the end of input: a line that starts with Ctrl-Z, as the console's own reads have it.
bool ReadFromConsole(HANDLE input) {
  wchar_t buffer[4096];
  DWORD got = 0;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const BOOL read = ReadConsoleW(input, buffer, 4096, &got, nullptr);
    if (read && got > 0) break;
    // Ctrl-C cuts a read short; the break handler is then ending the process (or the
    // break is ignored), so the read goes on rather than reporting an end of input.
    if (GetLastError() != ERROR_OPERATION_ABORTED) return false;
    Sleep(50);
  }
  if (pending_input.empty() && buffer[0] == 0x1A) return false;
  const int units = static_cast<int>(got);
  const int length = WideCharToMultiByte(CP_UTF8, 0, buffer, units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  const std::size_t old_size = pending_input.size();
  pending_input.resize(old_size + static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, buffer, units, pending_input.data() + old_size, length,
                      nullptr, nullptr);
  return true;
}

// Appends what a pipe or file gives next, as it is. False at its end (or on a failure,
// which ends the input just the same).
bool ReadFromStream(HANDLE input) {
  char buffer[4096];
  DWORD got = 0;
  if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
  pending_input.append(buffer, got);
  return true;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ConsoleStart() {
  pending_input.clear();
  input_ended = false;
  if (!break_handler_installed) {
    break_handler_installed = SetConsoleCtrlHandler(OnConsoleBreak, TRUE) != 0;
  }
  // The messages are UTF-8; the console shows them so only in its UTF-8 code page. The
  // code page belongs to the whole console window, so the old one is put back at the end.
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    saved_output_code_page = code_page;
  }
}

void ConsoleEnd() { RestoreConsole(); }

void ConsoleWrite(std::string_view bytes) {
  // A line break on Windows is CR LF, on the console and in a redirected transcript.
  std::string text;
  text.reserve(bytes.size() + 16);
  for (char c : bytes) {
    if (c == '\n') text += '\r';
    text += c;
  }
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t size = ChunkOf(rest.size());
    // A character cut in two between writes would show as two wrong ones on a console.
    while (size > 0 && size < rest.size() && IsContinuationByte(rest[size])) --size;
    if (size == 0) size = ChunkOf(rest.size());
    DWORD wrote = 0;
    // A console that cannot be written to is not a reason to stop converting.
    if (!WriteFile(output, rest.data(), static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) {
      return;
    }
    rest.remove_prefix(wrote);
  }
}

bool ConsoleReadLine(std::string& line) {
  line.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const bool console = IsConsole(input);
  std::size_t searched = 0;
  for (;;) {
    const std::size_t lf = pending_input.find('\n', searched);
    if (lf != std::string::npos) {
      line.assign(pending_input, 0, lf);
      pending_input.erase(0, lf + 1);
      break;
    }
    searched = pending_input.size();
    if (!input_ended) input_ended = !(console ? ReadFromConsole(input) : ReadFromStream(input));
    if (input_ended) {
      if (pending_input.empty()) return false;
      line.swap(pending_input);
      pending_input.clear();
      break;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool InputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool OutputIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

void ClearScreen() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;  // not a console: nothing to clear
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
  FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(output, home);
}

void WaitForKey() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsConsole(input)) return;
  Sleep(500);
  // Keys pressed before the message could be read do not count.
  FlushConsoleInputBuffer(input);
  pending_input.clear();
  // Console input events are taken one by one, unechoed and without Enter, whatever the
  // console mode is; the mode is left alone, so there is nothing to put back.
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(input, &record, 1, &got)) {
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
}

}  // namespace korvante::platform
