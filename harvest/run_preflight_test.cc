/*
 * Runs PreflightRun on real files in a temporary folder. The fixture's request is one that can
 * start; each test spoils or adds one part, then looks at the reported step, the filled request
 * and whether the save folder exists.
 */
#include "harvest/run_preflight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;
using harvest::PreflightStep;

class RunPreflight : public testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::MakeTempFolderForTest("preflight_");
    // An empty root would make the paths below relative to the working directory, so the fatal
    // check ends SetUp before anything is written.
    ASSERT_FALSE(root_.empty());
    // Binary mode keeps the line end as exactly \r\n on every platform; the filling test expects
    // the address without it.
    std::ofstream(root_ + "list.txt", std::ios::binary) << "http://h/item/1.html\r\n";
    // One comment line and one cookie of seven tab-separated fields, hence the single cookie
    // expected later.
    std::ofstream(root_ + "cookies.txt")
        << "# Netscape HTTP Cookie File\n.h\tTRUE\t/\tFALSE\t0\tname\tvalue\n";
    request_.job_list_path = base::SystemPath::FromNative(root_ + "list.txt");
    // The folder is named here but not made, so finding it afterwards shows that the last step
    // ran.
    request_.save_folder = base::SystemPath::FromNative(root_ + "images/");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
  harvest::RunRequest request_;
};

// A run that cannot start makes nothing: the folder is made only once every other
// check has passed, whichever one fails.
TEST_F(RunPreflight, TheFirstFailingCheckStopsItBeforeTheFolderIsMade) {
  // File names are relative to root_, and an empty logo or cookies name leaves that setting alone.
  // The first row has two faults, which proves the order: the missing list is reported, not the
  // logo. Each later row passes the checks before its own.
  struct Row {
    const char* name;
    std::string job_list, logo, cookies;
    bool cookies_required;
    PreflightStep want;
  };
  const Row kRows[] = {
      {"no job list, a bad logo too", "missing.txt", "no-logo.png", "", true,
       PreflightStep::kJobList},
      {"a logo that does not read", "list.txt", "no-logo.png", "", true,
       PreflightStep::kCaption},
      {"a cookies file asked for that is not there", "list.txt", "", "missing.txt", true,
       PreflightStep::kCookies},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // PreflightRun fills the request it is given, so each row takes a fresh copy and inherits
    // nothing from the row before.
    harvest::RunRequest request = request_;
    request.job_list_path = base::SystemPath::FromNative(root_ + row.job_list);
    harvest::Preflight preflight;
    preflight.caption = harvest::DefaultCaptionSettings();
    if (!row.logo.empty()) preflight.caption->logo = root_ + row.logo;
    if (!row.cookies.empty()) preflight.cookies_file = root_ + row.cookies;
    preflight.cookies_required = row.cookies_required;
    const auto ready = harvest::PreflightRun(preflight, request);
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().step, row.want);
    EXPECT_FALSE(ready.error().error.detail.empty());
    // make_folder is true by default, so only the early stop can account for the missing folder.
    EXPECT_FALSE(fs::exists(request.save_folder.fs()));
  }
}

TEST_F(RunPreflight, FillsTheRequestAndMakesTheFolderLast) {
  harvest::Preflight preflight;
  preflight.caption = harvest::DefaultCaptionSettings();
  preflight.cookies_file = root_ + "cookies.txt";
  const auto ready = harvest::PreflightRun(preflight, request_);
  ASSERT_TRUE(ready) << ready.error().error.detail;
  ASSERT_TRUE(request_.job_list);
  EXPECT_EQ(*request_.job_list, harvest::UrlList{"http://h/item/1.html"});
  EXPECT_TRUE(request_.caption_style);
  ASSERT_TRUE(request_.transfer.cookies);
  EXPECT_EQ(request_.transfer.cookies->all().size(), 1u);
  EXPECT_TRUE(fs::is_directory(request_.save_folder.fs()));
}

TEST_F(RunPreflight, AnOptionalCookiesFileThatIsNotThereLeavesTheRunWithout) {
  harvest::Preflight preflight;
  preflight.cookies_file = root_ + "gone.txt";
  // Were this true, the same missing file would end the run at kCookies, as in the table's third
  // row.
  preflight.cookies_required = false;
  preflight.make_folder = false;
  const auto ready = harvest::PreflightRun(preflight, request_);
  ASSERT_TRUE(ready) << ready.error().error.detail;
  EXPECT_FALSE(request_.transfer.cookies);
  EXPECT_FALSE(fs::exists(request_.save_folder.fs())) << "a dry run makes no folder";
}

TEST_F(RunPreflight, ASaveFolderThatCannotBeMadeSaysSo) {
  // The file takes the very name that the save folder "images/" needs, so the folder cannot be
  // created.
  std::ofstream(root_ + "images") << "a file where the save folder should be";
  harvest::Preflight preflight;
  const auto ready = harvest::PreflightRun(preflight, request_);
  ASSERT_FALSE(ready);
  EXPECT_EQ(ready.error().step, PreflightStep::kSaveFolder);
  // A failure at the last step does not undo what earlier steps put into the request.
  ASSERT_TRUE(request_.job_list) << "the list was read before";
}
