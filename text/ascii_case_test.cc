/*
 * Checks that folding touches A to Z alone, through equality, search and lowering, with bytes on
 * both sides of the letter range and bytes above 0x7F.
 */
#include "text/ascii_case.h"

#include <gtest/gtest.h>

#include <string_view>

namespace text {
namespace {

using namespace std::string_view_literals;

TEST(AsciiCase, OnlyTheTwentySixLettersFold) {
  struct Row {
    const char* name;
    std::string_view a, b;
    bool equal;
  };
  // "@" and "`", like "[" and "{", differ by 0x20 just as "A" and "a" do, so folding by that bit
  // alone would wrongly match them.
  const Row kRows[] = {
      {"letters of either case", "Set-Cookie", "set-cOOKIE", true},
      {"A and Z, the ends of the range", "AZ", "az", true},
      {"@ is not `", "@", "`", false},
      {"[ is not {", "[", "{", false},
      {"Latin-1 capitals are not small letters", "\xC0\xC9", "\xE0\xE9", false},
      {"a GBK trail byte A folds to a",
       "\x81"
       "A",
       "\x81"
       "a",
       true},
      {"NUL is an ordinary byte", "a\0B"sv, "A\0b"sv, true},
      {"different lengths", "http", "https", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EqualsIgnoringAsciiCase(row.a, row.b), row.equal);
    // Containment agrees with equality here because no `a` is longer than its `b`: "http" cannot
    // hold "https".
    EXPECT_EQ(ContainsIgnoringAsciiCase(row.a, row.b), row.equal);
  }
}

TEST(AsciiCase, LoweredKeepsLengthAndEveryOtherByte) {
  EXPECT_EQ(AsciiLowered("AbZ@[`{\xC0\x81Q\0X"sv), "abz@[`{\xC0\x81q\0x"sv);
  EXPECT_EQ(AsciiLowered(""), "");
}

TEST(AsciiCase, ContainsFindsTheWordAnywhere) {
  EXPECT_TRUE(ContainsIgnoringAsciiCase("gzip, CHUNKED", "chunked"));
  EXPECT_TRUE(ContainsIgnoringAsciiCase("abc", ""));
  EXPECT_FALSE(ContainsIgnoringAsciiCase("chunke", "chunked"));
}

}  // namespace
}  // namespace text
