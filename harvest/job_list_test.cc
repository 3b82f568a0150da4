#include "harvest/job_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/app_dir.h"
#include "harvest/defaults.h"

namespace fs = std::filesystem;

class JobListTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("job_list_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& bytes) {
    const std::string path = (dir_ / "web.txt").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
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
