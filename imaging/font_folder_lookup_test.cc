/*
 * Tests the caption font search against two temporary folders standing for the system's and the
 * user's fonts. Small dummy files are enough, because the search goes by file name and readability
 * and does not parse the font. The cases pin down that the order of names outranks the order of
 * folders, and what the error says when nothing matches.
 */
#include "imaging/font_folder_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/temp_folder.h"

namespace imaging {
namespace {

// The fixture shares its name with the function under test, so the test bodies must write
// `imaging::FindCaptionFontIn` to reach the function.
class FindCaptionFontIn : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = testing_support::MakeTempFolderForTest("fonts_system_");
    user_ = testing_support::MakeTempFolderForTest("fonts_user_");
    ASSERT_FALSE(system_.empty() || user_.empty());
  }
  void TearDown() override {
    std::filesystem::remove_all(system_);
    std::filesystem::remove_all(user_);
  }
  // The folder must end in a separator, as the name is appended directly. The content has to be at
  // least four bytes, the amount the search reads before it accepts a file.
  static void Put(const std::string& folder, const std::string& name) {
    std::ofstream(folder + name, std::ios::binary) << "OTTO and more";
  }
  std::string system_, user_;
};

TEST_F(FindCaptionFontIn, PicksByNameInOrder) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, std::string>> files;  // 0 system folder, 1 user folder
    int want_folder;
    std::string want_file;
    int want_index;
    std::string want_family;
  };
  const Row kRows[] = {
      {"YaHei before every other face",
       {{0, "simhei.ttf"}, {0, "NotoSansCJK-Regular.ttc"}, {0, "msyh.ttc"}},
       0,
       "msyh.ttc",
       0,
       "Microsoft YaHei"},
      {"YaHei installed for the user only beats SimHei in the system folder",
       {{0, "simhei.ttf"}, {1, "msyh.ttc"}},
       1,
       "msyh.ttc",
       0,
       "Microsoft YaHei"},
      {"SimHei before SimSun",
       {{0, "simsun.ttc"}, {0, "simhei.ttf"}},
       0,
       "simhei.ttf",
       0,
       "SimHei"},
      {"the Noto collection gives its Simplified-Chinese face",
       {{1, "NotoSansCJK-Regular.ttc"}},
       1,
       "NotoSansCJK-Regular.ttc",
       2,
       "Noto Sans CJK SC"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The rows share one pair of folders, so leftovers must go: the first row's msyh.ttc would
    // otherwise win in the SimHei row too.
    for (const std::string& folder : {system_, user_}) {
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove(entry.path());
    }
    for (const auto& [folder, name] : row.files) Put(folder == 0 ? system_ : user_, name);
    const base::Result<FontFile> font = imaging::FindCaptionFontIn({system_, user_});
    ASSERT_TRUE(font.has_value()) << font.error().detail;
    EXPECT_EQ(font->path, (row.want_folder == 0 ? system_ : user_) + row.want_file);
    EXPECT_EQ(font->index, row.want_index);
    EXPECT_EQ(font->family, row.want_family);
  }
}

TEST_F(FindCaptionFontIn, NoChineseFontNamesTheFolders) {
  Put(system_, "arial.ttf");
  std::filesystem::create_directory(system_ + "msyh.ttc");  // a folder is no font
  // Names must match whole, so the extra suffix rules this one out.
  Put(user_, "simhei.ttf.bak");
  const base::Result<FontFile> font = imaging::FindCaptionFontIn({system_, user_});
  ASSERT_FALSE(font.has_value());
  EXPECT_EQ(font.error().code, base::ErrorCode::kUnsupported);
  EXPECT_EQ(font.error().detail,
            "no Simplified-Chinese font in " + system_ + ", " + user_);
}

}  // namespace
}  // namespace imaging
