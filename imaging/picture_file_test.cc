/*
 * Writes, reads back and replaces files in a folder made for each test, then looks at both the
 * results and what is left in the folder. Counting the folder's entries is how a forgotten
 * temporary file would show up.
 */
#include "imaging/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "tests/fixtures/temp_folder.h"

namespace imaging {
namespace {

class PictureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempFolderForTest("picture_file_");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::size_t EntryCount() const {
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  std::string dir_;
};

TEST_F(PictureFile, ReplaceThenReadGivesTheBytes) {
  // The length is given because the text holds a zero byte: built from the pointer alone, the
  // string would stop after 10 of its 18 bytes.
  const std::string bytes("\xFF\xD8 with a \0 inside", 18);
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", bytes).has_value());
  EXPECT_EQ(ReadPictureFile(dir_ + "a.jpg").value_or(""), bytes);
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", "shorter").has_value());
  EXPECT_EQ(ReadPictureFile(dir_ + "a.jpg").value_or(""), "shorter");
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", "").has_value());
  // The fallback is "x" here, since an empty one would make a failed read look like the expected
  // empty file.
  EXPECT_EQ(ReadPictureFile(dir_ + "a.jpg").value_or("x"), "");
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file left";
}

TEST_F(PictureFile, Failures) {
  std::filesystem::create_directory(dir_ + "folder");
  struct Row {
    const char* name;
    std::string path;
    // Reading and replacing have separate codes because the empty path fails differently in each.
    base::ErrorCode read, replace;
  };
  const Row kRows[] = {
      {"missing file in a missing folder", dir_ + "none/a.jpg", base::ErrorCode::kIo,
       base::ErrorCode::kIo},
      {"a directory", dir_ + "folder", base::ErrorCode::kIo, base::ErrorCode::kIo},
      {"empty path", "", base::ErrorCode::kIo, base::ErrorCode::kInvalidArgument},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<std::string> read = ReadPictureFile(row.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, row.read);
    const base::Result<void> replaced = ReplacePictureFile(row.path, "bytes");
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().code, row.replace);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "folder"));
  // The one entry is "folder" itself, so the failed calls added neither a temporary file nor the
  // missing folder.
  EXPECT_EQ(EntryCount(), 1u);
}

}  // namespace
}  // namespace imaging
