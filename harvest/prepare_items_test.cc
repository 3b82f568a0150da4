#include "harvest/prepare_items.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "harvest/texts.h"

namespace fs = std::filesystem;

class PrepareItemsTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("prepare_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    save_folder_ = (root_ / "images").string() + "/";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::string save_folder_;
};

TEST_F(PrepareItemsTest, ExtendsLinesAndMakesFolders) {
  harvest::UrlList list = {
      "http://h/item/abc/1.htm",
      "",
      "http://h/item/1.htm",
      "http://h/item/one/x/item/two/y",
      harvest::GbkTexts().job_list_hint,
      "http://h/ITEM/upper/1.htm",
      "http://h/item//1.htm",
  };
  harvest::PrepareItems(list, save_folder_, harvest::HarvestTarget::kAll);
  const harvest::UrlList want = {
      "http://h/item/abc/1.htm&1&abc&2",
      "",
      "http://h/item/1.htm",
      "http://h/item/one/x/item/two/y&4&one&2&4&two&2",
      harvest::GbkTexts().job_list_hint,
      "http://h/ITEM/upper/1.htm",
      "http://h/item//1.htm&7&&2",
  };
  EXPECT_EQ(list, want);
  EXPECT_TRUE(fs::is_directory(save_folder_ + "abc"));
  EXPECT_TRUE(fs::is_directory(save_folder_ + "one"));
  EXPECT_TRUE(fs::is_directory(save_folder_ + "two"));
  EXPECT_FALSE(fs::exists(save_folder_ + "upper"));
}

TEST_F(PrepareItemsTest, FolderThatCannotBeMadeStillExtendsTheLine) {
  fs::create_directories(root_);
  std::ofstream(root_ / "images") << "a file where the save folder should be";
  harvest::UrlList list = {"http://h/item/abc/1.htm"};
  harvest::PrepareItems(list, save_folder_, harvest::HarvestTarget::kMain);
  EXPECT_EQ(list[0], "http://h/item/abc/1.htm&1&abc&0");
  EXPECT_FALSE(fs::is_directory(save_folder_ + "abc"));
}
