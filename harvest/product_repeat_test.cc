/*
 * Runs ProductRepeat on a real temporary folder in the order a harvest calls it: SkipCause, Stored
 * for each picture, then Finish. The record is read back from disk between the steps, so the
 * checks see what a later run would find. Further objects on the same folder play those later
 * runs, since the constructor is where the earlier record is read.
 */
#include "harvest/product_repeat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/system_path.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A run killed midway has a record naming every picture it stored.
TEST(ProductRepeat, TheRecordIsWrittenWhileThePicturesComeAndWhenTheProductEnds) {
  const testing_support::TempFolder folder_folder("product_repeat_");
  const fs::path folder = folder_folder.path();
  // The closing slash is needed: ProductRepeat appends file names to this path as plain text, and
  // NameOf strips it as a prefix.
  const base::SystemPath dir = base::SystemPath::FromFs(folder) + "/";
  harvest::ProductRepeat repeat({.folder = dir,
                                 .address = "http://a/item/1.html",
                                 .mode = "0",
                                 .caption = "c",
                                 .rule = harvest::RepeatRule::kSkipDone});
  // The folder is empty, so there is no earlier record and nothing to skip for.
  EXPECT_FALSE(repeat.SkipCause().has_value());

  // Three pictures are far below kRecordEachPictureUpTo, so each Stored call writes the record
  // whatever the clock says.
  for (int n = 1; n <= 3; ++n) {
    const base::SystemPath file = dir + "[A]Main_00" + std::to_string(n) + ".jpg";
    std::ofstream(file.fs()) << "picture " << n;
    // Neither digest nor size is passed, so Stored takes both from the file, which must therefore
    // be written and closed first.
    repeat.Stored(file, "http://a/" + std::to_string(n) + ".jpg",
                  harvest::PictureKind::kMain);
    // The record follows each picture, its digest with it.
    const harvest::ProductRecord midway = harvest::ReadProductRecord(dir).value();
    // Were this already "harvested", a run killed now would make the next one skip an unfinished
    // product.
    EXPECT_EQ(midway.outcome, "partial");
    ASSERT_EQ(midway.pictures.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(midway.pictures.back().sha256.size(), 64u);
  }

  ASSERT_TRUE(repeat.Finish(harvest::ItemOutcome::kHarvested, ""));
  const harvest::ProductRecord done = harvest::ReadProductRecord(dir).value();
  EXPECT_EQ(done.outcome, "harvested");
  ASSERT_EQ(done.pictures.size(), 3u);
  // sha256("picture 1")
  EXPECT_EQ(done.pictures[0].sha256,
            "2dabd364013897cccceb7b1526cffb689610f8202cff6b4a8c387525982ad437");
  // "picture 1" is seven letters, a blank and a digit: 9 bytes.
  EXPECT_EQ(done.pictures[0].size, 9u);

  // The next run of the same product finds it done; with another caption, not.
  harvest::ProductRepeat again({.folder = dir,
                                .address = "http://a/item/1.html",
                                .mode = "0",
                                .caption = "c",
                                .rule = harvest::RepeatRule::kSkipDone});
  EXPECT_TRUE(again.SkipCause().has_value());
  harvest::ProductRepeat other({.folder = dir,
                                .address = "http://a/item/1.html",
                                .mode = "0",
                                .caption = "d",
                                .rule = harvest::RepeatRule::kSkipDone});
  EXPECT_FALSE(other.SkipCause().has_value());
  // Name, address and kind all match here; the other caption's fingerprint alone makes Keeps
  // refuse.
  EXPECT_FALSE(other.Keeps(dir + "[A]Main_001.jpg", "http://a/1.jpg",
                           harvest::PictureKind::kMain));
  fs::remove_all(folder);
}

TEST(ProductRepeat, AProductThatStoredNothingLeavesNoRecord) {
  const testing_support::TempFolder folder_folder("product_repeat_none_");
  const fs::path folder = folder_folder.path();
  harvest::ProductRepeat repeat({.folder = base::SystemPath::FromFs(folder) + "/",
                                 .address = "a",
                                 .mode = "0",
                                 .caption = "c",
                                 .rule = harvest::RepeatRule::kSkipDone});
  // With no pictures and no record there before, Finish returns success without writing.
  ASSERT_TRUE(repeat.Finish(harvest::ItemOutcome::kBlocked, "robot check"));
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

}  // namespace
