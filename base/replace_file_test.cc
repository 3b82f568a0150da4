/*
 * Runs replacements on real files in a fresh folder and looks at what is left there: the target's
 * bytes, and the number of entries, which gives away a forgotten temporary file. The fixture gives
 * each of its tests a folder and removes it afterwards. The name tests do without the fixture: one
 * sends a table of names through the parser, the other reads this process's id back from the name
 * of a replacement in progress.
 */
#include "base/replace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/process_alive.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class ReplaceFileTest : public testing::Test {
 protected:
  void TearDown() override {
    // The owner's permissions come back first: without them on the folder, its entries could not
    // be listed or removed.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Counts folders as well as files, but does not look inside subfolders.
  std::size_t Entries() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_), {}));
  }
  // Must stay declared before root_, which is initialised from it.
  testing_support::TempFolder temp_folder_{"replace_file_"};
  fs::path root_ = temp_folder_.path();
};

TEST_F(ReplaceFileTest, TargetHoldsNothingButTheOldOrTheWholeNewContent) {
  const fs::path target = root_ / "a.jpg";
  std::ofstream(target) << "old";
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(target.string());
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->Write("new ").has_value());
  ASSERT_TRUE(file->Write("bytes").has_value());
  // Both files are read by path before Commit, so the writes must already have reached the
  // temporary file while the target is unchanged.
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Read(file->temporary_path()), "new bytes");
  ASSERT_TRUE(file->Commit().has_value());
  EXPECT_EQ(Read(target), "new bytes");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFileTest, AbandonedOrDroppedReplacementLeavesTheTargetAndNoTemporary) {
  const fs::path target = root_ / "a.jpg";
  std::ofstream(target) << "old";
  {
    // This replacement goes out of scope with neither Commit nor Abandon, so its destructor alone
    // has to remove the temporary file.
    base::Result<base::FileReplacement> file = base::FileReplacement::Begin(target.string());
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->Write("half").has_value());
  }
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(target.string());
  ASSERT_TRUE(file.has_value());
  file->Abandon();
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFileTest, FailuresLeaveNoTemporaryBehind) {
  // A temporary file can be made beside this folder, so the failure comes only in Commit, which
  // then has to clean up.
  fs::create_directories(root_ / "dir.jpg");
  const base::Result<void> over_folder = base::ReplaceFile((root_ / "dir.jpg").string(), "x");
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_EQ(over_folder.error().code, base::ErrorCode::kIo);
  const base::Result<void> no_folder =
      base::ReplaceFile((root_ / "missing" / "a.jpg").string(), "x");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_NE(no_folder.error().detail.find("No such file or directory"), std::string::npos);
  // The one entry is dir.jpg itself.
  EXPECT_EQ(Entries(), 1u);
  EXPECT_FALSE(base::ReplaceFile("", "x").has_value());
}

TEST(IsTemporaryName, OnlyTheNamesReplacementsMake) {
  struct Row {
    const char* name;
    bool want;
    std::optional<unsigned long> process = std::nullopt;
  };
  // The last ".part-" decides, so "a.part-7-1.part-42-3" gives 42 and not 7. The long run of nines
  // has the right form but fits no unsigned long, so the name is accepted without an id.
  // ".part-1-2" has no target name in front and is refused.
  const Row kRows[] = {
      {"[A]Main_001.jpg.part-1234-0", true, 1234},
      {"x.part-1-22", true, 1},
      {"a.part-7-1.part-42-3", true, 42},
      {"x.part-99999999999999999999999-1", true, std::nullopt},
      {"[A]Main_001.jpg", false},
      {".part-1-2", false},
      {"a.jpg.part-12", false},
      {"a.jpg.part-12-", false},
      {"a.jpg.part-x-1", false},
      {"a.jpg.part-1-2.txt", false},
      {"notes.part-one", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(base::IsTemporaryName(row.name), row.want);
    EXPECT_EQ(base::TemporaryNameProcess(row.name), row.process);
  }
}

TEST(TemporaryNameProcess, ATemporaryOfThisProcessNamesIt) {
  const testing_support::TempFolder folder("temporary_owner_");
  const std::filesystem::path target = folder / "owner.jpg";
  base::Result<base::FileReplacement> file =
      base::FileReplacement::Begin(target.string());
  ASSERT_TRUE(file.has_value());
  const std::string name =
      std::filesystem::path(file->temporary_path()).filename().string();
  const std::optional<unsigned long> owner = base::TemporaryNameProcess(name);
  ASSERT_TRUE(owner.has_value()) << name;
  EXPECT_TRUE(base::ProcessAlive(*owner));
}

}  // namespace
