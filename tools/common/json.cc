// JSON strings of any bytes, and the reader of a flat object.
#include "common/json.h"

#include <charconv>
#include <cstddef>

namespace korvante::tiles::json {

namespace {

// Code page 850, the program's own, for bytes that are not part of well-formed UTF-8.
constexpr char16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogates), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // Plain char may be signed; the comparisons below need values from 0 to 255.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte keeps out what the lead byte alone lets through: overlong forms
    // after E0 and F0, surrogates after ED, and code points past U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before any later byte is read, so a sequence cut off by the end of the text counts as
  // malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscape(std::string& out, unsigned code) {
  out += "\\u";
  // Four digits, the highest first: 0xE9 gives 0, 0, e, 9. A code above 0xFFFF would lose its
  // upper bits.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// The byte a \u escape stands for: itself below 0x80, else the code page 850 byte of
// that character; false for any other character.
bool ByteOfEscape(unsigned code, char& byte) {
  if (code < 0x80) {
    byte = static_cast<char>(code);
    return true;
  }
  // The inverse of the table lookup in AppendString: the index found plus 0x80 is the byte. 0x00C7
  // stands at index 0 and so gives the single byte 0x80, not the two bytes of its UTF-8 form.
  for (unsigned i = 0; i < 128; ++i) {
    if (kCodePage850[i] == code) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

// Reads the escape behind a backslash at `at` into `out`; false for one the tool
// cannot turn into a byte.
bool ReadEscape(std::string_view text, std::size_t& at, std::string& out) {
  if (at >= text.size()) return false;
  const char escaped = text[at++];
  switch (escaped) {
    case 'n': out.push_back('\n'); return true;
    case 't': out.push_back('\t'); return true;
    case 'r': out.push_back('\r'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'u': break;
    // The quote, the backslash and the slash stand for themselves, and so does any other character
    // not listed above.
    default: out.push_back(escaped); return true;
  }
  unsigned code = 0;
  if (at + 4 > text.size()) return false;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 4, code, 16);
  char byte = 0;
  // from_chars stops at the first character that is no hexadecimal digit, so the end must be
  // compared too: "12g4" would otherwise pass as 0x12.
  if (error != std::errc() || end != text.data() + at + 4 || !ByteOfEscape(code, byte)) return false;
  out.push_back(byte);
  at += 4;
  return true;
}

// A reader of one flat object: string, number and null values.
class FlatObject {
 public:
  // Only a view is kept, so the text must outlive the reader. The position is never reset, so one
  // reader serves one Read.
  explicit FlatObject(std::string_view text) : text_(text) {}

  bool Read(std::map<std::string, std::string>& fields) {
    Blanks();
    if (!Take('{')) return false;
    Blanks();
    if (Take('}')) return AtEnd();
    for (;;) {
      std::string name;
      std::string value;
      Blanks();
      if (!String(name)) return false;
      Blanks();
      if (!Take(':')) return false;
      Blanks();
      if (Peek() == '"') {
        if (!String(value)) return false;
      } else {
        // An unquoted value keeps its spelling: 1.50 stays "1.50". In `fields` a bare null and the
        // string "null" look the same.
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ' ') {
          value.push_back(text_[at_++]);
        }
        if (value.empty()) return false;
      }
      // A repeated name keeps its last value. `fields` is not cleared at the start, and after a
      // failure it still holds the members read before it.
      fields[name] = value;
      Blanks();
      if (Take('}')) return AtEnd();
      if (!Take(',')) return false;
    }
  }

 private:
  // The '\0' at the end matches none of the characters Take is asked for, so a text that ends
  // early fails there without a bounds check of its own.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  // A line feed is not skipped.
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }
  // Anything but blanks behind the closing brace makes the whole read fail.
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // ReadEscape moves `at_` past the escape, so an escaped quote never reaches the test for the
      // closing one.
      if (!ReadEscape(text_, at_, out)) return false;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(text, at);
      if (length > 0) {
        out.append(text.substr(at, length));
        at += length;
      } else {
        AppendEscape(out, kCodePage850[c - 0x80]);
        ++at;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  out += '"';
}

std::string String(std::string_view text) {
  std::string out;
  AppendString(out, text);
  return out;
}

bool ReadFlatObject(std::string_view text, std::map<std::string, std::string>& fields) {
  return FlatObject(text).Read(fields);
}

}  // namespace korvante::tiles::json
