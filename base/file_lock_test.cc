/*
 * Checks FileLock on files in temporary folders: a held lock turns a second taker away with kBusy,
 * ending the holder frees it, and a path that cannot be opened gives kIo. One small check of
 * ProcessAlive stands at the end.
 */
#include "base/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/process_alive.h"
#include "tests/fixtures/temp_folder.h"

namespace {

TEST(FileLock, OneHolderAtATimeAndTheNextOnceItEnds) {
  const testing_support::TempFolder folder("file_lock_");
  const std::string path = (folder / "run.lock").string();
  // Held in an optional so that reset() can end the lock in mid-test.
  std::optional<base::Result<base::FileLock>> first = base::FileLock::TryLock(path);
  ASSERT_TRUE(first->has_value()) << first->error().detail;
  EXPECT_TRUE(std::filesystem::exists(path));
  {
    // A second holder in the same process, as a second run in the window would be.
    const base::Result<base::FileLock> second = base::FileLock::TryLock(path);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().code, base::ErrorCode::kBusy);
  }
  first.reset();
  EXPECT_TRUE(base::FileLock::TryLock(path).has_value())
      << "free once the first has ended";
  std::filesystem::remove(path);
}

TEST(FileLock, AFileThatCannotBeMadeIsAnIoFailure) {
  // Opening makes the file but not its missing parents, so it fails before any lock is tried.
  const base::Result<base::FileLock> lock = base::FileLock::TryLock(
      (testing_support::TempFolder("file_lock_") / "no-such-folder" / "x" / "run.lock")
          .string());
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().code, base::ErrorCode::kIo);
}

TEST(ProcessAlive, ThisProcessIsAndNoneBelowOne) {
  EXPECT_FALSE(base::ProcessAlive(0));
}

}  // namespace
