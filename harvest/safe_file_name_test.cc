/*
 * Runs SafeFileName with its default limit over a table of texts, comparing each result with the
 * exact name wanted and with the limit in bytes.
 */
#include "harvest/safe_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafeFileName, Cases) {
  struct Row {
    const char* name;
    std::string value, want;
  };
  const std::string k100(100, 'x');
  // The cut rows sit just over the limit of 60: 58 letters and a four-byte emoji make 62 bytes, so
  // the emoji goes whole, while 59 letters and ".b" make 61, so the cut leaves a dot as byte 60,
  // which the second trim removes.
  const Row kRows[] = {
      {"Chinese stays", "红色", "红色"},
      {"a slash", "Black/White", "Black_White"},
      {"a colon and a star", "1:1 *big*", "1_1 _big_"},
      {"the other reserved characters", "a<b>c\"d\\e|f?g", "a_b_c_d_e_f_g"},
      {"control characters", "a\tb\nc\x7F", "a_b_c_"},
      {"a device name", "CON", "CON_"},
      {"a device name in lower case with an extension", "lpt1.txt", "lpt1.txt_"},
      {"com with a digit", "com9", "com9_"},
      {"a device name inside a longer name stays", "CONSOLE", "CONSOLE"},
      {"a trailing dot and blanks", "size L. ", "size L"},
      {"leading blanks", "  red", "red"},
      {"100 characters cut to 60 bytes", k100, std::string(60, 'x')},
      {"emoji stay whole", "\xF0\x9F\x94\xA5 hot", "\xF0\x9F\x94\xA5 hot"},
      {"a cut before a character that would not fit",
       std::string(58, 'a') + "\xF0\x9F\x94\xA5", std::string(58, 'a')},
      {"a cut that leaves a trailing dot", std::string(59, 'a') + ".b",
       std::string(59, 'a')},
      {"bytes that are no UTF-8", "a\xFF\xC0\x80z", "a___z"},
      {"a cut-short character at the end", "ab\xE7\xBA", "ab__"},
      {"only dots", "...", ""},
      {"empty", "", ""},
  };
  for (const Row& row : kRows) {
    // Names the row in a failure's message, as the rows share their checks.
    SCOPED_TRACE(row.name);
    const std::string safe = harvest::SafeFileName(row.value);
    EXPECT_EQ(safe, row.want);
    EXPECT_LE(safe.size(), harvest::kMaxNamePartBytes);
  }
}

}  // namespace
