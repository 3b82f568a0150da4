/*
 * Replaces a real file in a fresh folder and checks that the target's mode outlives the change of
 * content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/replace_file.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

// Permission bits: what only POSIX systems have.
namespace {

class ReplaceFilePosixTest : public testing::Test {
 protected:
  testing_support::TempFolder temp_folder_{"replace_file_posix_"};
  fs::path root_ = temp_folder_.path();
};

TEST_F(ReplaceFilePosixTest, ExistingTargetKeepsItsPermissionBits) {
  const fs::path target = root_ / "a.jpg";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(base::ReplaceFile(target.string(), "new").has_value());
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode; 0640 differs from the 0644 a new file gets
  // under the common umask 022.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
