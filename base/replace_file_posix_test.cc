/*
 * Replaces a file that has unusual permission bits and checks that they survive, in a scratch
 * folder named after the process and the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/replace_file.h"

namespace fs = std::filesystem;

// Permission bits: what only POSIX systems have.
namespace {

class ReplaceFilePosixTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("replace_file_posix_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(ReplaceFilePosixTest, ExistingTargetKeepsItsPermissionBits) {
  const fs::path target = root_ / "a.jpg";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  // The new content sits in a newly created file, so 0640 has to be copied from the old one; a
  // umask of 022 alone would give 0644.
  ASSERT_TRUE(base::ReplaceFile(target.string(), "new").has_value());
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
