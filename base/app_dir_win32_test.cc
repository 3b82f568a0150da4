/*
 * Runs AppDir on the test program itself and asks Windows about the path it gives.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/app_dir.h"

TEST(AppDir, IsAnExistingFolderEndingInBackslash) {
  const std::string dir = base::AppDir();
  // The shortest path with a drive is a root such as "C:\", three characters.
  ASSERT_GE(dir.size(), 3u);
  EXPECT_EQ(dir.substr(1, 2), ":\\");
  EXPECT_EQ(dir.back(), '\\');
  // The A form of the call matches AppDir's ANSI code page path.
  const DWORD attributes = GetFileAttributesA(dir.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // The test program itself lies in it.
  EXPECT_NE(GetFileAttributesA((dir + "base_test.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}
