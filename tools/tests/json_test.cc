// Tests of the tool's JSON strings: valid JSON for any bytes, read back to those bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/json.h"

namespace korvante::tiles {
namespace {

// The bytes a string reads back as, through a record-like object.
std::string ReadBack(const std::string& written) {
  std::map<std::string, std::string> fields;
  if (!json::ReadFlatObject("{\"name\": " + written + "}", fields)) return "<refused>";
  return fields["name"];
}

// True when every byte of `json` is printable ASCII or part of well-formed UTF-8 (as a
// JSON reader asks), with no raw control byte.
bool IsCleanJsonText(const std::string& json) {
  for (std::size_t at = 0; at < json.size();) {
    const auto c = static_cast<unsigned char>(json[at]);
    std::size_t length = 1;
    if (c < 0x20 || c == 0x7F) return false;
    if (c >= 0x80) {
      if (c >= 0xC2 && c <= 0xDF) length = 2;
      else if (c >= 0xE0 && c <= 0xEF) length = 3;
      else if (c >= 0xF0 && c <= 0xF4) length = 4;
      else return false;
      if (at + length > json.size()) return false;
      for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(json[at + i]) & 0xC0) != 0x80) return false;
      }
    }
    at += length;
  }
  return true;
}

TEST(JsonString, EveryByteAloneIsCleanAndReadsBack) {
  for (int b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    const std::string written = json::String(text);
    EXPECT_TRUE(IsCleanJsonText(written)) << b << ": " << written;
    EXPECT_EQ(ReadBack(written), text) << b << ": " << written;
    // The same byte between letters, as in a name.
    const std::string framed = "a" + text + "z";
    EXPECT_EQ(ReadBack(json::String(framed)), framed) << b;
  }
}

TEST(JsonString, WrittenForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain.ASM", "\"plain.ASM\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\x01\t\n\x1f", "\"\\u0001\\u0009\\u000a\\u001f\""},
      {"\x7f", "\"\\u007f\""},
      // Well-formed UTF-8, two to four bytes, kept as it is.
      {"Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x97\xBB", "\"Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x97\xBB\""},
      // Code page 850 bytes: 0x84 is a-umlaut, 0xB0 a shade block, 0xFF the no-break space.
      {"\x84\xB0\xFF", "\"\\u00e4\\u2591\\u00a0\""},
      // Broken sequences: a lone lead, a cut one, an overlong form, a surrogate, past U+10FFFF.
      {"\xC3", "\"\\u251c\""},
      {"\xE2\x82", "\"\\u00d4\\u00e9\""},
      {"\xC0\xAF", "\"\\u2514\\u00bb\""},
      {"\xED\xA0\x80", "\"\\u00dd\\u00e1\\u00c7\""},
      {"\xF4\x90\x80\x80", "\"\\u00b6\\u00c9\\u00c7\\u00c7\""},
      // A lead followed by a good sequence: only the lead is escaped.
      {"\xC3\xC3\xA4", "\"\\u251c\xC3\xA4\""},
  };
  for (const auto& [text, written] : cases) {
    EXPECT_EQ(json::String(text), written);
    EXPECT_EQ(ReadBack(written), text) << written;
  }
}

TEST(JsonString, BrokenUtf8ReadsBackToItsBytes) {
  const std::string cases[] = {
      "\x80", "\xBF\xBF", "\xC2", "\xC2\x41", "\xE0\x80\x80", "\xE0\xA0", "\xEF\xBF", "\xF0\x8F\xBF\xBF",
      "\xF0\x90\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE\xFF", "x\xE2\x82\xACy\xE2\x82z",
  };
  for (const std::string& text : cases) {
    const std::string written = json::String(text);
    EXPECT_TRUE(IsCleanJsonText(written)) << written;
    EXPECT_EQ(ReadBack(written), text) << written;
  }
}

TEST(JsonFlatObject, ReadsValuesAndRefusesWhatIsNotOne) {
  std::map<std::string, std::string> fields;
  ASSERT_TRUE(json::ReadFlatObject("{\"a\": \"x\\u00e4\", \"n\": 12, \"z\": null}", fields));
  EXPECT_EQ(fields["a"], "x\x84");
  EXPECT_EQ(fields["n"], "12");
  EXPECT_EQ(fields["z"], "null");
  // An older record's raw bytes read as they are.
  fields.clear();
  ASSERT_TRUE(json::ReadFlatObject("{\"a\": \"Gr\xC3\xBCn\x84\x7f\"}", fields));
  EXPECT_EQ(fields["a"], "Gr\xC3\xBCn\x84\x7f");
  for (const char* bad : {"{\"a\": \"\\u20ac\"}", "{\"a\": \"\\ud800\"}", "{\"a\": \"\\u00\"}", "{\"a\": \"x}",
                          "{\"a\" \"x\"}", "{\"a\": \"x\"} y", "{\"a\": }"}) {
    fields.clear();
    EXPECT_FALSE(json::ReadFlatObject(bad, fields)) << bad;
  }
}

}  // namespace
}  // namespace korvante::tiles
