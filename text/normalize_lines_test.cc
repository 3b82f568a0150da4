/*
 * Checks the line cutting and the rewriting to CR LF that rests on it, with one table of named
 * rows for each. Both tables cover LF CR, a text without a final break and a NUL in front or in
 * the middle, so a change to the cutting rule shows in both.
 */
#include "text/normalize_lines.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace text {
namespace {

using namespace std::string_view_literals;

TEST(CutLines, Cases) {
  struct Row {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> want;
  };
  // The sv suffix keeps the bytes behind a NUL; a plain literal would end there before CutLines
  // saw it. In the last row 0xD6 could begin a double-byte character, but cutting looks at single
  // bytes, so the LF still ends the line.
  const Row kRows[] = {
      {"empty text has no lines", "", {}},
      {"one line without a break", "a", {"a"}},
      {"break at the end opens no line", "a\r\n", {"a"}},
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"lone LF", "a\nb", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF is two breaks", "a\r\r\nb", {"a", "", "b"}},
      {"only CR LF", "\r\n", {""}},
      {"only LF CR", "\n\r", {"", ""}},
      {"empty lines inside", "a\n\nb\n", {"a", "", "b"}},
      {"NUL ends the text", "a\nb\0c\nd"sv, {"a", "b"}},
      {"NUL first", "\0a"sv, {}},
      {"blank lines keep their blanks", " \t\n ", {" \t", " "}},
      {"a lead byte does not take the LF behind it", "\xD6\x0A", {"\xD6"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CutLines(row.text), row.want);
  }
}

TEST(NormalizeLines, Cases) {
  struct Row {
    const char* name;
    std::string_view text, want;
  };
  const Row kRows[] = {
      {"empty text", "", ""},
      {"lone LF", "a\nb", "a\r\nb\r\n"},
      {"lone CR", "a\rb", "a\r\nb\r\n"},
      {"CR LF stays", "a\r\n", "a\r\n"},
      {"only CR LF stays", "\r\n", "\r\n"},
      {"last line gets CR LF", "a", "a\r\n"},
      {"LF CR gives an empty line", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"lone LF alone", "\n", "\r\n"},
      {"lone CR alone", "\r", "\r\n"},
      {"mixed breaks", "a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"everything from NUL on is dropped", "a\r\nb\0c\r\n"sv, "a\r\nb\r\n"},
      {"NUL first gives empty", "\0a\n"sv, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NormalizeLines(row.text), row.want);
  }
}

}  // namespace
}  // namespace text
