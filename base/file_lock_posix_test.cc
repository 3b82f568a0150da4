// The lock against what else may stand at its place in a folder others can write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_lock.h"

namespace fs = std::filesystem;

namespace {

// Puts four kinds of non-regular file where the lock would go and expects kIo with the exact
// detail for each.
TEST(FileLock, WhatIsNoRegularFileIsRefusedWithItsCauseAndNeverFollowed) {
  const fs::path root =
      fs::temp_directory_path() / ("velmar-file-lock-kinds-" + std::to_string(getpid()));
  // A killed run with the same process id may have left this folder behind, and mkfifo fails on a
  // name that exists.
  fs::remove_all(root);
  fs::create_directories(root / "folder");
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_symlink(root / "elsewhere.lock", root / "dangling");
  std::ofstream(root / "real.lock") << "";
  fs::create_symlink(root / "real.lock", root / "to-a-file");
  struct Row {
    const char* name;
    const char* at;
    const char* cause;
  };
  // The causes come from different steps of TryLock: open itself refuses the folder (EISDIR) and
  // both links (ELOOP), while the pipe opens and is turned away by the S_ISREG check.
  const Row kRows[] = {
      {"a folder", "folder", "Is a directory"},
      {"a named pipe, without waiting for a reader", "fifo", "not a regular file"},
      {"a dangling link", "dangling", "a symbolic link"},
      {"a link to a regular file", "to-a-file", "a symbolic link"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string path = (root / row.at).string();
    const base::Result<base::FileLock> lock = base::FileLock::TryLock(path);
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error().code, base::ErrorCode::kIo);
    EXPECT_EQ(lock.error().detail, "cannot open " + path + ": " + row.cause);
  }
  // Without O_NOFOLLOW, O_CREAT would make the dangling link's target.
  EXPECT_FALSE(fs::exists(root / "elsewhere.lock")) << "nothing made where a link points";
  fs::remove_all(root);
}

}  // namespace
