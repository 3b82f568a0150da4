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
      {"first NUL ends the text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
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

TEST_F(JobListTest, MissingFileNamesPathAndCause) {
  const std::string path = (dir_ / "missing.txt").string();
  base::Result<harvest::UrlList> list = harvest::LoadJobList(path);
  ASSERT_FALSE(list.has_value());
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

TEST(DefaultJobListPath, LiesInTheDataFolderBesideTheExecutable) {
  EXPECT_EQ(harvest::DefaultJobListPath(), base::AppDir() + "data/web.txt");
}

TEST(TakeProductLines, TheHintBlanksAByteOrderMarkAndRepeatsAreNoProducts) {
  using harvest::Reading;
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
    harvest::UrlList lines = row.lines;
    EXPECT_EQ(harvest::TakeProductLines(lines, Reading::kCurrent), row.want);
    EXPECT_EQ(lines[0], row.first_after);
    harvest::UrlList legacy = row.lines;
    std::vector<std::size_t> every(row.lines.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    EXPECT_EQ(harvest::TakeProductLines(legacy, Reading::kLegacy), every)
        << "the legacy reading harvests every line, as it always did";
    EXPECT_EQ(legacy, row.lines);
  }
}
