/*
 * Pins down the conversions between UTF-8 and GBK with tables of byte strings, then with a long
 * text and a round trip. The UTF-8 tables also run IsUtf8 on each row, so the validator and the
 * converter must agree on what is well formed. Characters GBK lacks cost one "?", whereas a single
 * ill-formed byte empties the result.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace text {
namespace {

using namespace std::string_view_literals;

TEST(Utf8ToAnsi, WellFormedInput) {
  struct Row {
    const char* name;
    std::string_view utf8, want;
  };
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: "\xBA" joined to "b" would read as one oversized escape.
  const Row kRows[] = {
      {"empty gives empty", "", ""},
      {"ASCII is unchanged", "https://a.b/item/1.html?x=1&y",
       "https://a.b/item/1.html?x=1&y"},
      {"control bytes and NUL pass", "a\0\r\n\t\x7F"sv, "a\0\r\n\t\x7F"sv},
      {"Chinese", "中文", "\xD6\xD0\xCE\xC4"},
      {"Chinese between ASCII", "a官网：b",
       "a\xB9\xD9\xCD\xF8\xA3\xBA"
       "b"},
      {"euro sign is the single byte 0x80", "\xE2\x82\xAC", "\x80"},
      {"middle dot", "\xC2\xB7", "\xA1\xA4"},
      {"em dash", "\xE2\x80\x94", "\xA1\xAA"},
      {"four-byte emoji becomes one ?",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"largest code point becomes ?", "\xF4\x8F\xBF\xBF", "?"},
      {"two-byte form GBK lacks", "\xC2\x80", "?"},
      {"three-byte form GBK lacks", "\xE2\x82\xAD", "?"},
      {"byte order mark is a character GBK lacks", "\xEF\xBB\xBFx", "?x"},
      {"replacement character", "\xEF\xBF\xBD", "?"},
      {"several unconvertible in a row", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81中",
       "??\xD6\xD0"},
      {"smallest three-byte form", "\xE0\xA0\x80", "?"},
      {"smallest four-byte form", "\xF0\x90\x80\x80", "?"},
      {"last before surrogates", "\xED\x9F\xBF", "?"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8ToAnsi(row.utf8), row.want);
    // A "?" in the output marks a character without a GBK form, not bad input, so these rows must
    // still count as UTF-8.
    EXPECT_TRUE(IsUtf8(row.utf8));
  }
}

TEST(Utf8ToAnsi, IllFormedInputEmptiesTheWholeText) {
  struct Row {
    const char* name;
    std::string_view utf8;
  };
  // Several rows sit one step outside a second-byte range: after E0 it starts at A0, after ED it
  // ends at 9F, and after F4 it ends at 8F, so F4 90 is refused. The GBK row fails at once, as D6
  // opens a two-byte form and D0 is no continuation byte.
  const Row kRows[] = {
      {"lead byte without continuation", "ab\xC3 cd"},
      {"three-byte lead with one continuation", "\xE4\xB8x"},
      {"cut off by the end", "中\xE4\xB8"},
      {"lone lead byte at the end", "abc\xF0"},
      {"stray continuation byte", "ab\x80"},
      {"continuation after a complete character", "\xC3\xA9\xA9"},
      {"overlong two-byte form C0", "\xC0\xAF"},
      {"overlong two-byte form C1", "\xC1\xBF"},
      {"overlong three-byte form", "\xE0\x80\xAF"},
      {"overlong four-byte form", "\xF0\x80\x80\xAF"},
      {"high surrogate", "\xED\xA0\x80"},
      {"low surrogate", "\xED\xBF\xBF"},
      {"code point past 10FFFF", "\xF4\x90\x80\x80"},
      {"lead byte F5", "\xF5\x80\x80\x80"},
      {"byte FE", "a\xFE"},
      {"byte FF", "\xFF"},
      {"Latin-1 text", "caf\xE9"},
      {"GBK text", "\xD6\xD0\xCE\xC4"},
      {"one bad byte after a long good text",
       "0123456789中文0123456789中文0123456789中文0123456789\x80"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8ToAnsi(row.utf8), "");
    EXPECT_FALSE(IsUtf8(row.utf8));
  }
}

// Alternates a character GBK lacks with one it holds, 700,000 bytes in and 300,000 out, so a
// failed lookup must neither disturb the next character nor slow the whole conversion.
TEST(Utf8ToAnsi, LongTextOfUnconvertibleCharacters) {
  std::string emoji;
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    emoji += "\xF0\x9F\x98\x80中";
    want += "?\xD6\xD0";
  }
  EXPECT_EQ(Utf8ToAnsi(emoji), want);
}

TEST(AnsiToUtf8, Cases) {
  struct Row {
    const char* name;
    std::string_view ansi, want;
  };
  // A trail byte of 0x30 is below the table's range and is never looked up, while 0x7F is inside
  // it but has no character; both replace the lead byte alone. In the last row D6 D6 pairs first,
  // leaving D0 cut off by the end.
  const Row kRows[] = {
      {"empty gives empty", "", ""},
      {"ASCII and NUL are unchanged", "a\0b\r\n"sv, "a\0b\r\n"sv},
      {"Chinese", "\xD6\xD0\xCE\xC4", "中文"},
      {"euro sign", "\x80", "\xE2\x82\xAC"},
      {"middle dot", "\xA1\xA4", "\xC2\xB7"},
      {"lead byte with a trail below 0x40 keeps the ASCII byte",
       "\x81"
       "0",
       "\xEF\xBF\xBD"
       "0"},
      {"lead byte before 0x7F", "\x81\x7F", "\xEF\xBF\xBD\x7F"},
      {"lead byte cut off by the end", "ab\xD6", "ab\xEF\xBF\xBD"},
      {"byte FF",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"pairs are taken from the left", "\xD6\xD6\xD0", "种\xEF\xBF\xBD"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AnsiToUtf8(row.ansi), row.want);
  }
}

TEST(AnsiToUtf8, ReversesUtf8ToAnsi) {
  const std::string_view utf8 =
      "正在后台准备解析，请稍等…… ==> 解析完第 3 条 / 总数 9 €·";
  // The round trip holds only because GBK has every character in this text; one turned into "?"
  // could not come back.
  EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(utf8)), utf8);
}

// 0x80 is excluded because it is the euro sign on its own, and 0xFF because it opens no pair.
TEST(IsGbkLeadByte, Bounds) {
  EXPECT_FALSE(IsGbkLeadByte(0x00));
  EXPECT_FALSE(IsGbkLeadByte(0x7F));
  EXPECT_FALSE(IsGbkLeadByte(0x80));
  EXPECT_TRUE(IsGbkLeadByte(0x81));
  EXPECT_TRUE(IsGbkLeadByte(0xD6));
  EXPECT_TRUE(IsGbkLeadByte(0xFE));
  EXPECT_FALSE(IsGbkLeadByte(0xFF));
}

}  // namespace
}  // namespace text
