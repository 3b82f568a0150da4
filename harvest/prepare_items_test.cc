#include "harvest/prepare_items.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "harvest/item_line.h"
#include "harvest/texts.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

class PrepareItemsTest : public testing::Test {
 protected:
  void SetUp() override { save_folder_ = (root_ / "images").string() + "/"; }
  // Prepares `list` (making its folders) and gives each line in its prepared text form.
  harvest::UrlList Prepare(const harvest::UrlList& list, harvest::HarvestTarget target,
                           harvest::Reading reading) {
    items_ = harvest::PrepareItems(list, base::SystemPath::FromNative(save_folder_),
                                   target, reading);
    harvest::UrlList prepared;
    for (std::size_t i = 0; i < list.size(); ++i)
      prepared.push_back(harvest::PreparedLineText(list[i], i + 1, target, reading));
    return prepared;
  }
  std::vector<harvest::ItemLine> items_;
  testing_support::TempFolder temp_folder_{"prepare_"};
  fs::path root_ = temp_folder_.path();
  std::string save_folder_;
};

// The classic rows read the same in both readings: none is a today's address.
TEST_F(PrepareItemsTest, ExtendsLinesAndMakesFolders) {
  for (harvest::Reading reading :
       {harvest::Reading::kLegacy, harvest::Reading::kCurrent}) {
    SCOPED_TRACE(reading == harvest::Reading::kLegacy ? "legacy" : "current");
    fs::remove_all(root_);
    harvest::UrlList list = {
        "http://h/item/abc/1.htm",
        "",
        "http://h/item/1.htm",
        "http://h/item/one/x/item/two/y",
        harvest::GbkTexts().job_list_hint,
        "http://h/ITEM/upper/1.htm",
        "http://h/item//1.htm",
    };
    list = Prepare(list, harvest::HarvestTarget::kAll, reading);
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
    // Today's reading makes a folder with the product's first file, not here; the
    // legacy one the folder of the item each line is harvested under, and no other.
    const bool made = reading == harvest::Reading::kLegacy;
    EXPECT_EQ(fs::is_directory(save_folder_ + "abc"), made);
    EXPECT_EQ(fs::is_directory(save_folder_ + "one"), made);
    EXPECT_FALSE(fs::exists(save_folder_ + "two")) << "a further match is not harvested";
    EXPECT_FALSE(fs::exists(save_folder_ + "upper"));
  }
}

TEST_F(PrepareItemsTest, CurrentReadingTakesTodaysAddresses) {
  const harvest::UrlList lines = {
      "https://www.aliexpress.com/item/"
      "1005006180026951.html?spm=a2g0o.productlist.main.1&"
      "algo_pvid=x#nav-specification",
      "https://de.aliexpress.com/item/32953067218.html",
      "https://www.aliexpress.com/item/Cable-slug/32953067218.html?spm=1",
      "https://www.aliexpress.com/store/product/x/1_123.html",
      "",
  };
  harvest::UrlList current =
      Prepare(lines, harvest::HarvestTarget::kAll, harvest::Reading::kCurrent);
  const harvest::UrlList want = {
      "https://www.aliexpress.com/item/1005006180026951.html&1&1005006180026951&2",
      "https://de.aliexpress.com/item/32953067218.html&2&32953067218&2",
      // The classic pattern matches, so the line is a classic one, read without its
      // query: behind its "=" the fields would name "1" as the address.
      "https://www.aliexpress.com/item/Cable-slug/32953067218.html&3&Cable-slug&2",
      "https://www.aliexpress.com/store/product/x/1_123.html",
      "",
  };
  EXPECT_EQ(current, want);
  EXPECT_EQ(
      harvest::SplitItemLine(current[0]),
      (std::vector<std::string>{"https://www.aliexpress.com/item/1005006180026951.html",
                                "1", "1005006180026951", "2"}));
  EXPECT_EQ(items_[0].address, "https://www.aliexpress.com/item/1005006180026951.html");
  EXPECT_EQ(items_[0].number, 1u);
  EXPECT_EQ(items_[0].sequence, "1");
  EXPECT_EQ(items_[0].item_id, "1005006180026951");
  EXPECT_EQ(items_[0].mode, "2");
  EXPECT_EQ(items_[2].address,
            "https://www.aliexpress.com/item/Cable-slug/32953067218.html");
  EXPECT_EQ(items_[2].item_id, "Cable-slug");
  EXPECT_EQ(items_[3].address, lines[3]);
  EXPECT_FALSE(items_[3].item_id);
  EXPECT_FALSE(fs::exists(save_folder_ + "1005006180026951"))
      << "made with the product's first file";

  fs::remove_all(root_);
  harvest::UrlList legacy =
      Prepare(lines, harvest::HarvestTarget::kAll, harvest::Reading::kLegacy);
  EXPECT_EQ(legacy[0], lines[0]);
  EXPECT_EQ(legacy[1], lines[1]);
  EXPECT_EQ(
      legacy[2],
      "https://www.aliexpress.com/item/Cable-slug/32953067218.html?spm=1&3&Cable-slug&2");
  EXPECT_FALSE(fs::exists(save_folder_ + "1005006180026951"));
}

// One 539 KB line once made 50 000 empty folders; its fields could also name a folder
// two levels up. Lines under the bound made a folder for each of their matches: 100
// lines of 7.9 KB made 73 122.
TEST_F(PrepareItemsTest, HostileLinesMakeNothingOutsideTheirOwnFolder) {
  std::string long_line = "http://h/";
  while (long_line.size() <= harvest::kMaxItemLineBytes)
    long_line += "item/x" + std::to_string(long_line.size()) + "/";
  const std::string longest =
      "http://h/item/last/" + std::string(harvest::kMaxItemLineBytes - 19, 'a');
  for (harvest::Reading reading :
       {harvest::Reading::kLegacy, harvest::Reading::kCurrent}) {
    SCOPED_TRACE(reading == harvest::Reading::kLegacy ? "legacy" : "current");
    fs::remove_all(root_);
    fs::create_directories(save_folder_);
    std::string many_matches = "http://h/item/first/";
    // Short enough that the line stays under the bound once its fields are added.
    while (many_matches.size() < harvest::kMaxItemLineBytes * 2 / 5)
      many_matches += "item/m" + std::to_string(many_matches.size()) + "/";
    harvest::UrlList list = {long_line,
                             "http://h/item/1/1.html&1&../..&2",
                             "http://h/item/../1.html",
                             "http://h/item/a\\..\\../1.html",
                             longest,
                             many_matches};
    list = Prepare(list, harvest::HarvestTarget::kAll, reading);
    EXPECT_EQ(list[0], long_line);
    EXPECT_EQ(list[1], "http://h/item/1/1.html&1&../..&2&2&1&2");
    EXPECT_EQ(list[4], longest + "&5&last&2");
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(save_folder_))
      made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    // Today's reading makes a product's folder with its first file.
    // Line 2 is harvested under the id its own fields name, which is refused: its
    // match "1" gets no folder either; line 5 is past the bound once its fields are
    // added, so it is not harvested at all; line 6 makes its first match's folder only.
    EXPECT_EQ(made, reading == harvest::Reading::kLegacy
                        ? std::vector<std::string>{"first"}
                        : std::vector<std::string>{});
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
    // The fields the line brought come first, so the harvest reads their id, and
    // refuses it.
    const std::vector<std::string> fields = harvest::SplitItemLine(list[1]);
    ASSERT_GT(fields.size(), 2u);
    EXPECT_FALSE(harvest::IsSafeItemId(fields[2]));
    ASSERT_TRUE(items_[1].item_id);
    EXPECT_EQ(*items_[1].item_id, fields[2]);
    EXPECT_TRUE(items_[0].too_long);
    EXPECT_TRUE(items_[4].too_long);
    EXPECT_EQ(items_[5].item_id, "first");
    EXPECT_FALSE(items_[0].address);
  }
}

TEST_F(PrepareItemsTest, FolderThatCannotBeMadeStillExtendsTheLine) {
  fs::create_directories(root_);
  std::ofstream(root_ / "images") << "a file where the save folder should be";
  harvest::UrlList list = {"http://h/item/abc/1.htm"};
  list = Prepare(list, harvest::HarvestTarget::kMain, harvest::Reading::kCurrent);
  EXPECT_EQ(list[0], "http://h/item/abc/1.htm&1&abc&0");
  EXPECT_FALSE(fs::is_directory(save_folder_ + "abc"));
}
