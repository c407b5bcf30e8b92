// Names on Windows: handed to the system as they stand, made wide by one rule (UTF-8
// where well-formed, else the ANSI code page) for the program, the tool and a child alike;
// an answer that names no file so is looked for once more in the console's code page.
#include "platform/platform.h"
#include "platform/win32_host.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace korvante::platform {

std::string HostPath(std::string_view name) { return std::string(name); }

std::string NameOfAnswer(std::string_view answer) {
  std::string name(answer);
  if (answer.empty() || answer.size() > 32767 || EntryExists(answer)) return name;
  // Read from a console, the answer came as UTF-8 already; this is for the bytes of a
  // file or pipe on standard input, in the code page a console program writes.
  DWORD mode = 0;
  const UINT code_page = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 ? GetConsoleCP() : GetOEMCP();
  const int size = static_cast<int>(answer.size());
  const int length = MultiByteToWideChar(code_page, 0, answer.data(), size, nullptr, 0);
  if (length <= 0) return name;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(code_page, 0, answer.data(), size, wide.data(), length) != length) return name;
  std::string recoded = win32::Utf8OfWide(wide.data(), wide.size());
  // ASCII reads the same in every code page: nothing new to look for.
  if (recoded == name || !EntryExists(recoded)) return name;
  return recoded;
}

bool ArgumentsHoldPatterns() { return true; }

std::string NameOfWide(const wchar_t* wide) { return win32::Utf8OfWide(wide, std::wcslen(wide)); }

NativeName NativeOfName(std::string_view name) {
  // Widened even where the exact calls refuse it (a NUL, too long), so that it is still
  // shown as given and those calls tell why.
  std::wstring wide;
  win32::Widen(name, wide);
  return wide;
}

std::string NameOfNative(const NativeName& native) { return win32::Utf8OfWide(native.data(), native.size()); }

namespace win32 {

// The one rule itself, for any bytes: UTF-8 where well-formed, else the ANSI code page.
bool Widen(std::string_view name, std::wstring& wide) {
  wide.clear();
  if (name.empty()) return true;
  const int size = static_cast<int>(name.size());
  UINT code_page = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
  if (length == 0) {
    code_page = CP_ACP;
    flags = 0;
    length = MultiByteToWideChar(code_page, flags, name.data(), size, nullptr, 0);
    if (length == 0) return false;
  }
  wide.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(code_page, flags, name.data(), size, wide.data(), length) ==
         length;
}

bool WideName(std::string_view name, std::wstring& wide) {
  if (name.find('\0') != std::string_view::npos || name.size() > 32767) {
    wide.clear();
    return false;
  }
  return Widen(name, wide);
}

bool IsDirectory(const std::wstring& wide) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string Utf8OfWide(const wchar_t* wide, std::size_t length) {
  if (length == 0) return std::string();
  const int size = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide, size, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace win32

}  // namespace korvante::platform
