/*
 * Runs TextBetween over a table of texts and marker pairs and compares each cut with the expected
 * one. The rows settle which marker counts, how letter case is treated and that a missing or empty
 * marker yields an empty result. A failed row does not end the loop, because EXPECT_EQ records it
 * and goes on.
 */
#include "text/text_between.h"

#include <gtest/gtest.h>

#include <string_view>

namespace text {
namespace {

using namespace std::string_view_literals;

TEST(TextBetween, Cases) {
  struct Row {
    const char* name;
    // Views rather than C strings, so that a text can hold NUL bytes; such a row needs the sv
    // suffix, as a plain literal would end at its first NUL.
    std::string_view text, start, end, want;
  };
  // Literals are split where a hex digit follows an escape: "\x81A" would take the A into the
  // number.
  const Row kRows[] = {
      {"markers ignore ASCII case, the cut keeps it", R"(<UL ID="J-SKU-LIST-3">AbC</UL>)",
       R"(<ul id="j-sku-list-3")", "</ul>", ">AbC"},
      {"capitals in the markers match small letters", "<b>Hi</b>", "<B>", "</B>", "Hi"},
      {"no start marker, end marker present", "abc</ul>", "<ul", "</ul>", ""},
      {"end marker only before the start", "</ul>x<ul>y", "<ul>", "</ul>", ""},
      {"first start marker counts", "[a[b]", "[", "]", "a[b"},
      {"nearest end marker behind the start counts", "<b>x</b>y</b>", "<b>", "</b>", "x"},
      {"end marker right behind the start", "<b></b>", "<b>", "</b>", ""},
      {"markers never overlap", "aaa", "aa", "a", ""},
      {"same marker on both sides", "aXa", "a", "a", "X"},
      {"fewer bytes left than the end marker", "<b>x<", "<b>", "</b>", ""},
      {"text of blanks and line breaks only", " \r\n ", "\r", " ", ""},
      {"text of control bytes only", "\x01\x1F \t", "\x01", "\t", ""},
      {"blanks around the text do not shift the cut", " \t<b>x</b>\r\n", "<b>", "</b>",
       "x"},
      {"empty start marker never occurs", "abc", "", "c", ""},
      {"empty end marker is never found", "abc", "a", "", ""},
      {"empty text", "", "a", "b", ""},
      {"NUL bytes are ordinary bytes", "a\0<b>x\0y</b>"sv, "<b>", "</b>", "x\0y"sv},
      {"trail bytes A-Z are lowered too",
       "\x81"
       "A|z",
       "\x81"
       "a",
       "z", "|"},
      {"bytes above 0x7F are not lowered",
       "\xC0"
       "1\xE0"
       "2|",
       "\xE0", "|", "2"},
      {"GBK text between ASCII markers", "<p>\xD6\xD0\xCE\xC4</p>", "<P>", "</P>",
       "\xD6\xD0\xCE\xC4"},
  };
  for (const Row& row : kRows) {
    // Tells failing rows apart, since they share one EXPECT_EQ.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextBetween(row.text, row.start, row.end), row.want);
  }
}

}  // namespace
}  // namespace text
