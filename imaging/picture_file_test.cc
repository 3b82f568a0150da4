#include "imaging/picture_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

namespace imaging {
namespace {

class PictureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "picture_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::size_t EntryCount() const {
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  std::string dir_;
};

TEST_F(PictureFile, ReplaceThenReadGivesTheBytes) {
  const std::string bytes("\xFF\xD8 with a \0 inside", 18);
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", bytes).has_value());
  EXPECT_EQ(ReadPictureFile(dir_ + "a.jpg").value_or(""), bytes);
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", "shorter").has_value());
  EXPECT_EQ(ReadPictureFile(dir_ + "a.jpg").value_or(""), "shorter");
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", "").has_value());
  EXPECT_EQ(ReadPictureFile(dir_ + "a.jpg").value_or("x"), "");
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file left";
}

TEST_F(PictureFile, ReplaceKeepsThePermissionBits) {
  std::ofstream(dir_ + "a.jpg") << "old";
  ASSERT_EQ(::chmod((dir_ + "a.jpg").c_str(), 0640), 0);
  ASSERT_TRUE(ReplacePictureFile(dir_ + "a.jpg", "new").has_value());
  struct stat info;
  ASSERT_EQ(::stat((dir_ + "a.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(PictureFile, Failures) {
  std::filesystem::create_directory(dir_ + "folder");
  struct Row {
    const char* name;
    std::string path;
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
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(PictureFile, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  const std::string pipe = dir_ + "pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::future<base::Result<std::string>> read =
      std::async(std::launch::async, [&pipe] { return ReadPictureFile(pipe); });
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the read waits for a writer";
    // A writer lets the blocked open return, so that the test ends.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  const base::Result<std::string> got = read.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code, base::ErrorCode::kIo);
}

}  // namespace
}  // namespace imaging
