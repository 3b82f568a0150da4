/*
 * Runs AppDir on the test program itself and asks the system about the path it gives.
 */
#include "base/app_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

TEST(AppDir, IsAnExistingFolderEndingInSlash) {
  const std::string dir = base::AppDir();
  ASSERT_FALSE(dir.empty());
  // An absolute path also rules out "./", AppDir's answer when the link cannot be read.
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  struct stat info {};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The test binary itself lies in it.
  EXPECT_EQ(stat((dir + "base_test").c_str(), &info), 0);
}
