/*
 * Checks how a job-list line is cut into fields and which item ids may name a folder. Both tables
 * call with the default reading, kLegacy, so bytes from 0x81 up may be GBK lead bytes that take
 * the next byte along. Neither test touches a file or a folder.
 */
#include "harvest/item_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Fields = std::vector<std::string>;

TEST(SplitItemLine, Cases) {
  struct Row {
    const char* name;
    // A std::string, not a C string, so that the NUL row can hold the bytes behind its NUL.
    std::string line;
    Fields want;
  };
  // Three steps explain most rows. First the value part is cut: in the query string row the first
  // "=" follows "?x", so the address is lost and "1" becomes field 0. Then fields end at "&" or a
  // blank, except where a lead byte covers it: "\x81&x&y" steps over the first "&" and ends at the
  // second. Last, an unclosed quote collects "abc" and drops the final byte, leaving "ab".
  const Row kRows[] = {
      {"empty text gives no fields", "", {}},
      {"blanks and control bytes only give no fields", " \t\x01 ", {}},
      {"a prepared line",
       "http://h/item/abc/1.htm&1&abc&2",
       {"http://h/item/abc/1.htm", "1", "abc", "2"}},
      {"trailing & adds an empty field", "a&", {"a", ""}},
      {"leading & gives an empty first field", "&a", {"", "a"}},
      {"two & give an empty field between", "a&&b", {"a", "", "b"}},
      {"a space separates like &", "a b", {"a", "b"}},
      {"spaces around & vanish", " a & b ", {"a", "b"}},
      {"a tab separates too", "a\tb", {"a", "b"}},
      {"value part behind the first =", "x=y&1&z&0", {"y", "1", "z", "0"}},
      {"a leading = drops that one character", "=x&1", {"x", "1"}},
      {"a leading = keeps a further =", "==x", {"=x"}},
      {"a run of = is dropped whole", "x==y", {"y"}},
      {"= at the very end keeps the whole line", "x=", {"x="}},
      {"a run of = at the end keeps the whole line", "x==", {"x=="}},
      {"query string loses everything to its =",
       "http://h/item/a/1.htm?x=1&1&a&0",
       {"1", "1", "a", "0"}},
      {"name=address keeps the address",
       "shop=http://h/item/a/1.htm&1&a&0",
       {"http://h/item/a/1.htm", "1", "a", "0"}},
      {"quoted first field loses its quotes", "\"a b\"&1", {"a b", "1"}},
      {"doubled quotes inside stand for one", "\"a\"\"b\"&1", {"a\"b", "1"}},
      {"text behind a closing quote is a field of its own", "\"a\"b&c", {"a", "b", "c"}},
      {"unclosed quote takes the rest less its last byte", "\"abc", {"ab"}},
      {"unclosed quote with one byte left is empty", "\"a", {""}},
      {"GBK second byte 0x26 is no separator", "\x81&x&y", {"\x81&x", "y"}},
      {"GBK second byte 0x20 is no separator", "\xB0\x20z", {"\xB0\x20z"}},
      {"a NUL ends the text", std::string("a&b\0&c", 6), {"a", "b"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Vectors are compared whole, so a missing or extra empty field fails as a wrong one does.
    EXPECT_EQ(harvest::SplitItemLine(row.line), row.want);
  }
}

// A line's fields may name any item id; only one plain folder name is taken.
TEST(IsSafeItemId, OnePlainFolderNameOnly) {
  struct Row {
    const char* name;
    // Holds a NUL inside the id, which a C string would cut to the harmless "a".
    std::string id;
    bool safe;
  };
  // Pairs of rows mark the borders. 128 bytes pass and 129 do not. After the lead byte 0x81 a
  // backslash (0x5C) is the character's second half, while "/" (0x2F) lies below 0x40 and makes it
  // broken. Device names are matched on the part before the first dot: "aux.html" gives "aux" and
  // is refused, but "COM10" has five characters and "CONSOLE" is no device, so both pass.
  const Row kRows[] = {
      {"digits", "1005006180026951", true},
      {"a classic slug", "Cable-slug_2.x", true},
      {"GBK text", "\xB2\xE2\xCA\xD4", true},
      {"a GBK character whose second byte is a backslash", "\x81\\a", true},
      {"the longest", std::string(harvest::kMaxItemIdBytes, '7'), true},
      {"empty", "", false},
      {"the save folder", ".", false},
      {"its parent", "..", false},
      {"two levels up, as a line's fields gave it", "../..", false},
      {"a folder below", "a/b", false},
      {"an absolute path", "/tmp", false},
      {"a Windows separator", "a\\b", false},
      {"a Windows parent", "..\\x", false},
      {"a drive", "C:", false},
      {"three dots, which Windows reads as the save folder", "...", false},
      {"a trailing blank", "a ", false},
      {"a trailing dot", "a.", false},
      {"a line break", "a\nb", false},
      {"a TAB", "a\tb", false},
      {"DEL", "a\x7F", false},
      {"a NUL", std::string("a\0b", 3), false},
      {"a GBK lead byte taking a slash", "\x81/", false},
      {"a GBK lead byte at the end", "a\x81", false},
      {"one byte too long", std::string(harvest::kMaxItemIdBytes + 1, '7'), false},
      {"a device's name", "CON", false},
      {"a device's name in lower case", "nul", false},
      {"a device's name before a dot", "aux.html", false},
      {"a numbered port", "COM1", false},
      {"a numbered printer port", "lpt1", false},
      {"a name that starts like a device's", "CONSOLE", true},
      {"a port's name with two digits", "COM10", true},
      {"a less-than sign", "a<b", false},
      {"a question mark", "a?b", false},
      {"a quote", "a\"b", false},
      {"an asterisk", "a*", false},
      {"a bar", "a|b", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::IsSafeItemId(row.id), row.safe);
    // The two functions must agree on every row: a reason exactly when the id is not safe.
    EXPECT_EQ(harvest::ItemIdProblem(row.id).has_value(), !row.safe);
  }
  // The table only asks whether there is a reason; these two pin its words, the second naming the
  // character found.
  EXPECT_EQ(harvest::ItemIdProblem("COM1"), "Windows reserves the name for a device");
  EXPECT_EQ(harvest::ItemIdProblem("a<b"),
            "it holds \"<\", which Windows forbids in names");
}
