#include "harvest/job_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/app_dir.h"
#include "harvest/defaults.h"
#include "harvest/texts.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

class JobListTest : public testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = (dir_ / "web.txt").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  testing_support::TempFolder temp_folder_{"job_list_"};
  fs::path dir_ = temp_folder_.path();
};

TEST_F(JobListTest, LinesAreCutByEveryKindOfBreak) {
  struct Row {
    const char* name;
    std::string bytes;
    harvest::UrlList want;
  };
  const Row kRows[] = {
      {"empty file gives no lines", "", {}},
      {"last line with a break", "a\r\nb\r\n", {"a", "b"}},
      {"last line without a break", "a\r\nb", {"a", "b"}},
      {"lone CR and lone LF", "a\rb\nc", {"a", "b", "c"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"blank line stays as an empty entry", "a\r\n\r\nb", {"a", "", "b"}},
      {"nothing is trimmed", "  a \t\r\n", {"  a \t"}},
      {"a NUL stays in its line and ends nothing",
       std::string("a\r\nb\0c\r\nd", 9),
       {"a", std::string("b\0c", 3), "d"}},
      {"other control bytes stay in their line",
       "a\x01\r\n\x1B[2Jb\r\n",
       {"a\x01", "\x1B[2Jb"}},
      {"a UTF-8 byte-order mark stays in front of line 1",
       "\xEF\xBB\xBFhttp://x\r\n",
       {"\xEF\xBB\xBFhttp://x"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    base::Result<harvest::UrlList> list = harvest::LoadJobList(Write(row.bytes));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, row.want);
  }
}

// Notepad's "Unicode" is UTF-16 behind its byte-order mark; such a list once read as
// one line of nothing.
TEST_F(JobListTest, Utf16ListsAreReadInBothReadings) {
  const std::string little("\xFF\xFEh\0:\0/\0\r\0\n\0\x2D\x4E=\xD8\x00\xDE",
                           18);                          // "h:/", "中😀"
  const std::string big("\xFE\xFF\0a\xD8\x3D\0b\0", 9);  // "a", half a pair, "b", odd
  struct Row {
    const char* name;
    std::string bytes;
    harvest::Reading reading;
    harvest::UrlList want;
  };
  const Row kRows[] = {
      {"little-endian, today's reading",
       little,
       harvest::Reading::kCurrent,
       {"h:/", "\xE4\xB8\xAD\xF0\x9F\x98\x80"}},
      {"little-endian, the legacy reading's GBK",
       little,
       harvest::Reading::kLegacy,
       {"h:/", "\xD6\xD0?"}},
      {"big-endian, a half pair and an odd byte replaced",
       big,
       harvest::Reading::kCurrent,
       {"a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<harvest::UrlList> list =
        harvest::LoadJobList(Write(row.bytes), row.reading);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, row.want);
  }
}

// Every line costs the run a little however short it is: 20 MB of line breaks once
// took 2.6 GB. Past the bound the list is refused before anything is made.
TEST_F(JobListTest, AListOfTooManyLinesIsRefused) {
  EXPECT_EQ(harvest::JobListLines(std::string(harvest::kMaxJobListLines, '\n'),
                                  harvest::Reading::kCurrent)
                ->size(),
            harvest::kMaxJobListLines);
  const std::string path = Write(std::string(harvest::kMaxJobListLines + 1, '\n'));
  const base::Result<harvest::UrlList> list = harvest::LoadJobList(path);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().code, base::ErrorCode::kTooLarge);
  EXPECT_EQ(list.error().detail,
            "The job list \"" + path + "\" holds more than 1000000 lines");
}

TEST_F(JobListTest, MissingFileNamesPathAndCause) {
  const std::string path = (dir_ / "missing.txt").string();
  base::Result<harvest::UrlList> list = harvest::LoadJobList(path);
  ASSERT_FALSE(list.has_value());
  // The path must stand only once: ReadFile's own message repeats it, and CauseOf strips that
  // part.
  EXPECT_EQ(list.error().detail,
            "Cannot open file \"" + path + "\". No such file or directory");
}

TEST_F(JobListTest, FolderInPlaceOfTheFileCannotBeOpened) {
  base::Result<harvest::UrlList> list = harvest::LoadJobList(dir_.string());
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().detail,
            "Cannot open file \"" + dir_.string() + "\". Is a directory");
}

TEST_F(JobListTest, SaveTextFileEndsEveryLineInCrLf) {
  const std::string path = (dir_ / "out.txt").string();
  // The 24 old bytes outnumber the 9 that are saved, so a file that was not emptied first would
  // show a remainder.
  std::ofstream(path) << "old content that must go";
  ASSERT_TRUE(harvest::SaveTextFile(path, "a\nb\r\nc").has_value());
  EXPECT_EQ(Read(path), "a\r\nb\r\nc\r\n");
}

TEST_F(JobListTest, SaveTextFileOntoAFolderFails) {
  fs::create_directories(dir_ / "web.txt");
  const std::string path = (dir_ / "web.txt").string();
  base::Result<void> saved = harvest::SaveTextFile(path, "x");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().detail, "Cannot create file \"" + path + "\". Is a directory");
}

// Today's reading takes a list as the seller's editor saved it: UTF-8 (a Linux editor,
// or File > New's own), UTF-8 behind its byte-order mark (Notepad), or GBK (a Chinese
// Windows editor's ANSI), and the hint File > New put first is no product in any of
// them. A list saved as UTF-8 once made the hint a failed product. The legacy reading
// keeps the bytes as they are.
TEST_F(JobListTest, TodaysReadingTakesUtf8WithOrWithoutItsMarkAndGbk) {
  using harvest::Reading;
  const std::string hint = "菜单栏中的格式化中将自动换行勾掉！";
  const std::string gbk_hint =
      "\xB2\xCB\xB5\xA5\xC0\xB8\xD6\xD0\xB5\xC4\xB8\xF1\xCA\xBD\xBB\xAF\xD6\xD0\xBD\xAB"
      "\xD7\xD4\xB6\xAF\xBB\xBB\xD0\xD0\xB9\xB4\xB5\xF4\xA3\xA1";
  struct Row {
    const char* name;
    std::string bytes;
    harvest::ListEncoding encoding;
    harvest::UrlList want;
  };
  const Row kRows[] = {
      {"UTF-8",
       hint + "\r\nhttp://a/item/1.html?图=1\r\n",
       harvest::ListEncoding::kUtf8,
       {hint, "http://a/item/1.html?图=1"}},
      {"UTF-8 behind its byte-order mark",
       "\xEF\xBB\xBF" + hint + "\r\nhttp://a/item/1.html\r\n",
       harvest::ListEncoding::kUtf8Bom,
       {hint, "http://a/item/1.html"}},
      {"GBK",
       gbk_hint + "\r\nhttp://a/item/1.html?\xCD\xBC=1\r\n",
       harvest::ListEncoding::kGbk,
       {hint, "http://a/item/1.html?图=1"}},
      {"ASCII alone is UTF-8",
       "http://a/item/1.html\n",
       harvest::ListEncoding::kUtf8,
       {"http://a/item/1.html"}},
      {"GBK whose bytes end in a lone lead byte",
       "http://a/item/1.html?\xCD\xBC\xCD",
       harvest::ListEncoding::kGbk,
       {"http://a/item/1.html?图\xEF\xBF\xBD"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::JobListEncoding(row.bytes), row.encoding);
    base::Result<harvest::UrlList> read =
        harvest::LoadJobList(Write(row.bytes), Reading::kCurrent);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, row.want);
    harvest::UrlList lines = *read;
    const std::vector<std::size_t> products =
        harvest::TakeProductLines(lines, Reading::kCurrent);
    EXPECT_EQ(products, std::vector<std::size_t>{row.want.size() - 1})
        << "the hint is no product, the address is one";
    base::Result<harvest::UrlList> legacy = harvest::LoadJobList(Write(row.bytes));
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(row.bytes.substr(0, row.bytes.find_first_of("\r\n")), legacy->front())
        << "the legacy reading keeps its bytes";
  }
}

TEST(DefaultJobListPath, LiesInTheDataFolderBesideTheExecutable) {
  EXPECT_EQ(harvest::DefaultJobListPath(), base::AppDir() + "data/web.txt");
}

TEST(TakeProductLines, TheHintBlanksAByteOrderMarkAndRepeatsAreNoProducts) {
  using harvest::Reading;
  // Taken from the same texts TakeProductLines compares with, so the rows hold whatever the hint's
  // wording is.
  const std::string hint = harvest::GbkTexts().job_list_hint;
  struct Row {
    const char* name;
    harvest::UrlList lines;
    std::vector<std::size_t> want;
    std::string first_after;  // the first line afterwards
  };
  const Row kRows[] = {
      {"a new list with two products",
       {hint, "http://a/item/1.html", "http://a/item/2.html"},
       {1, 2},
       hint},
      {"the hint with blanks around it",
       {"  " + hint + " ", "http://a/item/1.html"},
       {1},
       "  " + hint + " "},
      {"a byte-order mark before the first product",
       {"\xEF\xBB\xBFhttp://a/item/1.html", "http://a/item/2.html"},
       {0, 1},
       "http://a/item/1.html"},
      {"a byte-order mark before the hint",
       {"\xEF\xBB\xBF" + hint, "http://a/item/1.html"},
       {1},
       hint},
      {"blank lines",
       {"", "http://a/item/1.html", " \t", "http://a/item/2.html"},
       {1, 3},
       ""},
      {"a product listed twice counts where it first stands",
       {"http://a/item/1.html", "http://a/item/2.html", " http://a/item/1.html"},
       {0, 1},
       "http://a/item/1.html"},
      {"a line that only holds the hint among others is still no product",
       {"http://a/item/1.html", hint},
       {0},
       "http://a/item/1.html"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // TakeProductLines may cut the byte-order mark out of its argument, so each reading gets a
    // fresh copy of the row.
    harvest::UrlList lines = row.lines;
    EXPECT_EQ(harvest::TakeProductLines(lines, Reading::kCurrent), row.want);
    // Looks at the list after the call; a row needs at least one line for this.
    EXPECT_EQ(lines[0], row.first_after);
    harvest::UrlList legacy = row.lines;
    std::vector<std::size_t> every(row.lines.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    EXPECT_EQ(harvest::TakeProductLines(legacy, Reading::kLegacy), every)
        << "the legacy reading harvests every line, as it always did";
    // Even a byte-order mark stays in place here, because the legacy branch returns before the
    // erase.
    EXPECT_EQ(legacy, row.lines);
  }
}
