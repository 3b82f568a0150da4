/*
 * Checks ReplaceAll against one table of named rows. They cover plain replacement, the stop at the
 * first NUL, and the stepping that carries a GBK lead byte and its trail byte along as one unit.
 * Some literals are split after an escape such as \x81 because a following a would count as a
 * further hex digit.
 */
#include "text/replace_all.h"

#include <gtest/gtest.h>

#include <string_view>

namespace text {
namespace {

using namespace std::string_view_literals;

TEST(ReplaceAll, Cases) {
  struct Row {
    const char* name;
    std::string_view text, old_text, new_text, want;
  };
  // For 0x81 a a b the lead byte takes the first a along, and ab is found at offset 2. An
  // occurrence is tried before the lead-byte step, so in D6 D0 D0 the pair is copied whole and the
  // final D0, itself a possible lead byte, is still replaced.
  const Row kRows[] = {
      {"https becomes http", "https://a.b/x.jpg", "https", "http", "http://a.b/x.jpg"},
      {"every occurrence", "https://a https://b", "https", "http", "http://a http://b"},
      {"comparison is case-sensitive", "HTTPS://a Https://b", "https", "http",
       "HTTPS://a Https://b"},
      {"inserted text is not searched again", "httpss://a", "https", "http", "https://a"},
      {"occurrences do not overlap", "aaa", "aa", "b", "ba"},
      {"new text holding the old one", "a-a", "a", "aa", "aa-aa"},
      {"removal", "a-b-c", "-", "", "abc"},
      {"empty text", "", "https", "http", ""},
      {"empty old text leaves the text alone", "ab\0cd"sv, "", "x", "ab\0cd"sv},
      {"search stops at the first NUL", "https\0https"sv, "https", "http",
       "http\0https"sv},
      {"an occurrence may not reach the NUL", "a\0b"sv, "a\0b"sv, "x", "a\0b"sv},
      {"text starting with NUL is copied", "\0https"sv, "https", "http", "\0https"sv},
      {"occurrence on a trail byte is passed over",
       "\x81"
       "ab",
       "ab", "X",
       "\x81"
       "ab"},
      {"occurrence behind a double-byte character",
       "\x81"
       "aab",
       "ab", "X",
       "\x81"
       "aX"},
      {"occurrence starting on a lead byte", "\xD6\xD0\xCE\xC4", "\xD6\xD0", "X",
       "X\xCE\xC4"},
      {"a lone lead byte at the end", "\xD6\xD0\xD0", "\xD0", "X", "\xD6\xD0X"},
      {"the middle of two characters is not an occurrence", "\xD6\xD0\xCE\xC4",
       "\xD0\xCE", "X", "\xD6\xD0\xCE\xC4"},
      {"0x80 is no lead byte",
       "\x80"
       "ab",
       "ab", "X", "\x80X"},
      {"0xFF is no lead byte",
       "\xFF"
       "ab",
       "ab", "X", "\xFFX"},
      {"a lead byte before the NUL takes no trail", "x\x81\0https"sv, "https", "http",
       "x\x81\0https"sv},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReplaceAll(row.text, row.old_text, row.new_text), row.want);
  }
}

}  // namespace
}  // namespace text
