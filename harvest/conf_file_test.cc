/*
 * Holds the settings reader to its format in two steps: a table of single values as they stand
 * behind "key=", then a whole file read from disk. The file goes through both ReadConfFile and
 * ReadConfEntries, so that values and line numbers are checked against the same bytes. It is
 * deleted at the end to reach the missing-file case, so the order of the steps matters.
 */
#include "harvest/conf_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace harvest {
namespace {

TEST(UnescapeConfValue, Cases) {
  struct Row {
    const char* name;
    const char* written;
    const char* want;
  };
  // As the window's settings writer writes each value.
  const Row kRows[] = {
      {"plain", "#ff0000", "#ff0000"},
      {"quoted for a comma, UTF-8 as it is", R"("/home/x/图片 a,b")", "/home/x/图片 a,b"},
      {"escaped quote and backslash", R"("官网：www, \"q\" \\ Tiếng 🙂 =;")",
       "官网：www, \"q\" \\ Tiếng 🙂 =;"},
      {"blanks at the ends kept inside quotes", R"(" x ")", " x "},
      {"blanks outside quotes dropped", "  80  ", "80"},
      {"control characters", R"(a\nb\tc)", "a\nb\tc"},
      {"hex escape of a UTF-16 unit", R"(\x1\x4e2d)", "\x01中"},
      {"a leading @ doubled", "@@x", "@x"},
      {"empty", "", ""},
      {"empty quotes", R"("")", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(UnescapeConfValue(row.written), row.want);
  }
}

TEST(ReadConfFile, GroupsKeysAndMissingFile) {
  const testing_support::TempFolder folder("conf_file_");
  const std::string path = (folder / "velmar.conf").string();
  // Binary mode keeps the "\r\n" ends as written on every system; a "\r" left on a value would
  // fail the comparisons below. The stream is a temporary, closed when the statement ends, so the
  // bytes are in the file before it is read.
  std::ofstream(path, std::ios::binary)
      << "[General]\r\nsave_folder=\"/home/x/图片 a,b\"\r\n\r\n[caption]\r\n"
         "colour=#00ff00\r\nopacity=80\r\n; a comment\r\nno equals sign\r\n"
         "text=\"a, b\"\r\n";
  const base::Result<std::map<std::string, std::string>> values = ReadConfFile(path);
  ASSERT_TRUE(values.has_value());
  const std::map<std::string, std::string> want = {
      {"save_folder", "/home/x/图片 a,b"},
      {"caption/colour", "#00ff00"},
      {"caption/opacity", "80"},
      {"caption/text", "a, b"},
  };
  // Whole maps are compared, so an entry made out of the comment or of the line without "=" would
  // fail too.
  EXPECT_EQ(*values, want);
  const base::Result<std::map<std::string, ConfEntry>> entries = ReadConfEntries(path);
  ASSERT_TRUE(entries.has_value());
  const std::map<std::string, ConfEntry> want_lines = {
      {"save_folder", {"/home/x/图片 a,b", 2}},
      {"caption/colour", {"#00ff00", 5}},
      {"caption/opacity", {"80", 6}},
      {"caption/text", {"a, b", 9}},
  };
  EXPECT_EQ(*entries, want_lines) << "lines count from 1, blank and comment lines too";
  EXPECT_EQ(ParseConfEntries("[caption]\nsize=1\nsize=2\n").at("caption/size"),
            (ConfEntry{"2", 3}))
      << "the last of a key written twice counts";
  // From here the same path names nothing, which must read as no settings and not as a failure.
  std::filesystem::remove(path);
  const base::Result<std::map<std::string, std::string>> none = ReadConfFile(path);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace harvest
