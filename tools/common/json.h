// JSON text as the tool writes and reads it: strings of any bytes, and the one flat
// object a batch record line holds.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace korvante::tiles::json {

// Appends `text` as a JSON string, quotes included. Well-formed UTF-8 is kept as it is;
// `"` and `\` are backslashed; bytes below 0x20 and DEL become \u00xx; any other byte
// (not part of well-formed UTF-8) becomes the \uXXXX of its code page 850 character, so
// the result is valid JSON for any bytes and reads back to the same bytes.
void AppendString(std::string& out, std::string_view text);

// `text` as a JSON string, as AppendString writes it.
std::string String(std::string_view text);

// Reads one flat object of string, number and null values into `fields` (a number or
// null as its text). A \u escape below 0x80 reads as that byte and one of a code page
// 850 character as that character's byte; raw bytes are kept. False when `text` is not
// such an object or holds another \u escape.
bool ReadFlatObject(std::string_view text, std::map<std::string, std::string>& fields);

}  // namespace korvante::tiles::json
