#include "base/ensure_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

class EnsureFolderTest : public testing::Test {
 protected:
  testing_support::TempFolder temp_folder_{"ensure_folder_"};
  fs::path root_ = temp_folder_.path();
};

TEST_F(EnsureFolderTest, MakesEveryMissingLevel) {
  const fs::path deep = root_ / "a" / "b" / "c";
  ASSERT_TRUE(base::EnsureFolder(deep.string()).has_value());
  EXPECT_TRUE(fs::is_directory(deep));
}

TEST_F(EnsureFolderTest, TrailingAndDoubledSlashesAreOneSeparator) {
  ASSERT_TRUE(base::EnsureFolder(root_.string() + "//images/").has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "images"));
}

TEST_F(EnsureFolderTest, ExistingFolderKeepsItsContent) {
  std::ofstream(root_ / "keep.txt") << "x";
  ASSERT_TRUE(base::EnsureFolder(root_.string()).has_value());
  EXPECT_TRUE(fs::exists(root_ / "keep.txt"));
}

TEST_F(EnsureFolderTest, UnmakeablePathIsPassedOverSilently) {
  std::ofstream(root_ / "file") << "x";
  // A file stands where a parent folder would have to be.
  EXPECT_TRUE(base::EnsureFolder((root_ / "file" / "sub").string()).has_value());
  EXPECT_FALSE(fs::exists(root_ / "file" / "sub"));
  EXPECT_TRUE(fs::is_regular_file(root_ / "file"));
}

TEST(EnsureFolder, EmptyPathIsAnError) {
  const base::Result<void> done = base::EnsureFolder("");
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().detail, "Unable to create directory");
}

TEST_F(EnsureFolderTest, MakeFolderNamesTheFolderThatCannotBeMade) {
  std::ofstream(root_ / "file") << "x";
  const base::Result<void> made = base::MakeFolder((root_ / "file" / "sub").string());
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().code, base::ErrorCode::kIo);
  EXPECT_EQ(made.error().detail,
            "cannot create folder " + (root_ / "file").string() + ": File exists");
  EXPECT_TRUE(base::MakeFolder((root_ / "x" / "y").string()).has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "x" / "y"));
}

// The system's reason for the failed make, not that of a later look at the folder,
// which is missing whatever the reason: sysfs refuses new folders (EPERM, or EROFS
// where it is mounted read-only), and a read-only file system once read as "No such
// file or directory".
TEST(MakeFolder, GivesTheReasonTheMakeFailedFor) {
  if (!fs::is_directory("/sys/kernel")) GTEST_SKIP() << "no sysfs here";
  const base::Result<void> made = base::MakeFolder("/sys/velmar_probe");
  ASSERT_FALSE(made.has_value());
  EXPECT_TRUE(made.error().detail.starts_with("cannot create folder /sys/velmar_probe: "))
      << made.error().detail;
  EXPECT_EQ(made.error().detail.find("No such file or directory"), std::string::npos)
      << made.error().detail;
}
