/*
 * Runs a PicturePlan through its passes in the order page, description, video, and compares the
 * file names it plans with tables of expected ones. Nothing is fetched or stored: the plan works
 * from addresses alone, so the tests need no network or disk. Naming, per-kind limits, the test
 * for stored pictures and the copy rule are given to the plan before its first pass, since the
 * passes use them. Each table row builds a fresh page and plan, so no state passes from one row to
 * the next.
 */
#include "harvest/picture_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/system_path.h"

namespace harvest {
namespace {

// Addresses count from 1, like the numbers in the file names: List("m", 2) holds m1.jpg and
// m2.jpg. A count of 0 gives an empty list, which stands for a page without that kind.
PictureList List(const std::string& tag, int count) {
  PictureList list;
  for (int i = 1; i <= count; ++i)
    list.addresses.push_back("https://img.example/" + tag + std::to_string(i) + ".jpg");
  return list;
}

TEST(PicturePlan, PassesNamesAndBounds) {
  struct Row {
    const char* name;
    std::optional<std::string> mode;  // none: the line has no mode field
    // How many addresses the page has of each kind, before the mode selects among them.
    int sku, main, desc;
    // One bound shared by all kinds: with 2 SKU pictures and a bound of 3, a single main picture
    // still fits.
    int max_pictures;
    // The description list carries an error beside the addresses it already holds.
    bool desc_error;
    // The planned files, without the folder "/save/42/".
    std::vector<std::string> files;
    // The outcome the plan ends its item with; none when every selected picture was planned
    // without trouble.
    std::optional<ItemOutcome> ended;
  };
  // In the row where the description pass reaches the bound of 3, SKU and main take two places, so
  // one of the two description pictures is planned and the outcome is partial. The rows without a
  // mode differ only in having pictures: the missing mode becomes an error once there is a picture
  // to decide on.
  const Row kRows[] = {
      {"all: SKU, main, then description", "2", 1, 2, 1, 100, false,
       {"[B]SKU_001.jpg", "[A]Main_001.jpg", "[A]Main_002.jpg", "[C]DESC_001.jpg"},
       std::nullopt},
      {"main: SKU and main, no description", "0", 2, 1, 3, 100, false,
       {"[B]SKU_001.jpg", "[B]SKU_002.jpg", "[A]Main_001.jpg"}, std::nullopt},
      {"description only", "1", 2, 1, 2, 100, false,
       {"[C]DESC_001.jpg", "[C]DESC_002.jpg"}, std::nullopt},
      {"a mode that is not one digit selects nothing", "02", 1, 1, 1, 100, false, {},
       std::nullopt},
      {"no mode: invalid at the first picture", std::nullopt, 1, 1, 1, 100, false, {},
       ItemOutcome::kInvalid},
      {"no mode and no pictures: nothing to say", std::nullopt, 0, 0, 0, 100, false, {},
       std::nullopt},
      {"the bound ends the plan partial", "2", 2, 2, 2, 3, false,
       {"[B]SKU_001.jpg", "[B]SKU_002.jpg", "[A]Main_001.jpg"}, ItemOutcome::kPartial},
      {"a bound of 0 stores nothing", "0", 0, 1, 0, 0, false, {}, ItemOutcome::kPartial},
      {"a negative bound counts as 0", "0", 0, 1, 0, -5, false, {}, ItemOutcome::kPartial},
      {"a bound the description pass reaches", "2", 1, 1, 2, 3, false,
       {"[B]SKU_001.jpg", "[A]Main_001.jpg", "[C]DESC_001.jpg"}, ItemOutcome::kPartial},
      {"a description that failed to read keeps what it found", "1", 0, 0, 1, 100, true,
       {"[C]DESC_001.jpg"}, ItemOutcome::kFailed},
      {"ten pictures and more keep three digits at least", "0", 0, 12, 0, 100, false,
       {"[A]Main_001.jpg", "[A]Main_002.jpg", "[A]Main_003.jpg", "[A]Main_004.jpg",
        "[A]Main_005.jpg", "[A]Main_006.jpg", "[A]Main_007.jpg", "[A]Main_008.jpg",
        "[A]Main_009.jpg", "[A]Main_010.jpg", "[A]Main_011.jpg", "[A]Main_012.jpg"},
       std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ProductPage page;
    page.sku = List("s", row.sku);
    page.main = List("m", row.main);
    PictureList desc = List("d", row.desc);
    if (row.desc_error) desc.error = base::Error{base::ErrorCode::kDecode, "scan stopped"};
    // A null mode pointer says the field is missing, which differs from a mode that selects
    // nothing. The pointer refers to the row's own string, which outlives the plan.
    PicturePlan plan(7, row.mode ? &*row.mode : nullptr,
                     base::SystemPath::FromUtf8("/save/"), "42", row.max_pictures);
    plan.AddPagePasses(page);
    plan.AddPagePasses(page);  // a second call adds nothing
    plan.AddDescriptionPass(desc);
    std::vector<std::string> files;
    for (const PictureDone& picture : plan.pictures()) {
      EXPECT_EQ(picture.line, 7u);
      EXPECT_FALSE(picture.stored);
      // Checks the folder before the next line cuts it off: "/save/42/" is 9 characters long, so
      // substr(9) leaves the bare file name.
      EXPECT_EQ(picture.file.native().rfind("/save/42/", 0), 0u) << picture.file.native();
      files.push_back(picture.file.native().substr(9));
    }
    EXPECT_EQ(files, row.files);
    // Must be an ASSERT, as the outcome is read through ended() below. A mismatch leaves the whole
    // test, so later rows do not run.
    ASSERT_EQ(plan.ended().has_value(), row.ended.has_value());
    if (row.ended) {
      EXPECT_EQ(plan.ended()->outcome, *row.ended);
    }
  }
}

// A picture keeps the number of its place on the page when the ones before it are
// not selected, and its address and kind go with it.
TEST(PicturePlan, NumbersFollowThePageAndAddressesGoAlong) {
  const std::string mode = "2";  // every kind
  ProductPage page;
  page.main = List("m", 2);
  PicturePlan plan(1, &mode, base::SystemPath::FromUtf8("/s/"), "9", 100);
  plan.AddPagePasses(page);
  plan.AddDescriptionPass(List("d", 1));
  // The checks below index up to 2, so a shorter plan has to stop the test here.
  ASSERT_EQ(plan.pictures().size(), 3u);
  EXPECT_EQ(plan.pictures()[1].number, 2);
  EXPECT_EQ(plan.pictures()[1].kind, PictureKind::kMain);
  EXPECT_EQ(plan.pictures()[1].address, "https://img.example/m2.jpg");
  EXPECT_EQ(plan.pictures()[2].kind, PictureKind::kDesc);
  // Three digits are a minimum width, not a limit: 1234 is written in full.
  EXPECT_EQ(PicturePath(base::SystemPath::FromUtf8("/s/"), "9", PictureKind::kSku, 1234),
            base::SystemPath::FromUtf8("/s/9/[B]SKU_1234.jpg"));
}

// The video comes last, by its own mode or with everything, and no picture bound counts
// it.
TEST(PicturePlan, TheVideo) {
  struct Row {
    const char* name;
    std::string mode;
    int max_pictures;
    std::vector<std::string> files;
  };
  // In the last row the bound is 0 but mode "3" selects no main or description picture, so nothing
  // is turned away and the plan does not end partial.
  const Row kRows[] = {
      {"all: the pictures, then the video",
       "2",
       100,
       {"[A]Main_001.jpg", "[C]DESC_001.jpg", "[D]VIDEO_001.mp4"}},
      {"video: the video alone", "3", 100, {"[D]VIDEO_001.mp4"}},
      {"main: no video", "0", 100, {"[A]Main_001.jpg"}},
      {"description: no video", "1", 100, {"[C]DESC_001.jpg"}},
      {"a bound the pictures use up leaves the video in", "3", 0, {"[D]VIDEO_001.mp4"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ProductPage page;
    page.main = List("m", 1);
    PicturePlan plan(1, &row.mode, base::SystemPath::FromUtf8("/s/"), "9", row.max_pictures);
    plan.AddPagePasses(page);
    plan.AddDescriptionPass(List("d", 1));
    plan.AddVideoPass("https://video.example/v.mp4");
    // An empty address must leave the plan as it was, including the video already added.
    plan.AddVideoPass("");  // none: nothing added
    std::vector<std::string> files;
    for (const PictureDone& picture : plan.pictures())
      files.push_back(picture.file.native().substr(5));
    EXPECT_EQ(files, row.files);
    EXPECT_FALSE(plan.ended().has_value());
  }
}

// The shops' names number the main pictures first and the SKU pictures behind them,
// as many main pictures as the plan keeps; the design's SKU names may end in the value.
TEST(PicturePlan, NamesForAShop) {
  struct Row {
    const char* name;
    FileNaming naming;
    // 0 keeps all three main pictures.
    int max_main;
    std::vector<std::string> files;
  };
  // The lists stay in plan order, SKU first, though the numbers start at the main pictures. For
  // ozon, three main pictures take 9.jpg, 9_1 and 9_2, so the SKU pictures get 9_3 and 9_4; with
  // two kept they move up to 9_2 and 9_3. Shopee counts from 01, which puts the SKU pictures at 04
  // and 05.
  const Row kRows[] = {
      {"ozon",
       {.scheme = NameScheme::kOzon, .sku_by_value = false},
       0,
       {"9_3.jpg", "9_4.jpg", "9.jpg", "9_1.jpg", "9_2.jpg", "[C]DESC_001.jpg"}},
      {"ozon, two main pictures kept",
       {.scheme = NameScheme::kOzon, .sku_by_value = false},
       2,
       {"9_2.jpg", "9_3.jpg", "9.jpg", "9_1.jpg", "[C]DESC_001.jpg"}},
      {"shopee",
       {.scheme = NameScheme::kShopee, .sku_by_value = false},
       0,
       {"9_04.jpg", "9_05.jpg", "9_01.jpg", "9_02.jpg", "9_03.jpg", "[C]DESC_001.jpg"}},
      {"by value, a shared picture under each value",
       {.scheme = NameScheme::kDesign, .sku_by_value = true},
       0,
       {"[B]SKU_001_红色.jpg", "[B]SKU_002_Wine_Red.jpg", "[A]Main_001.jpg",
        "[A]Main_002.jpg", "[A]Main_003.jpg", "[C]DESC_001.jpg"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string mode = "2";
    ProductPage page;
    // Both values share one address. Without CopyRepeats each still gets its own planned file.
    page.sku.addresses = {"https://img.example/r.jpg", "https://img.example/r.jpg"};
    // The slash in "Wine/Red" cannot stand in a file name; the expected name has an underscore
    // there.
    page.sku_values = {{"颜色", "红色"}, {"颜色", "Wine/Red"}};
    page.main = List("m", 3);
    PicturePlan plan(1, &mode, base::SystemPath::FromUtf8("/s/"), "9", 100);
    plan.NameFiles(row.naming);
    // The limit has to be known before the page pass, because the SKU names depend on how many
    // main pictures are kept.
    plan.KeepFirst(
        [&](PictureKind kind) { return kind == PictureKind::kMain ? row.max_main : 0; });
    plan.AddPagePasses(page);
    plan.AddDescriptionPass(List("d", 1));
    std::vector<std::string> files;
    for (const PictureDone& picture : plan.pictures())
      files.push_back(picture.file.native().substr(5));
    EXPECT_EQ(files, row.files);
  }
}

// An address planned again is planned as a copy of its first alike picture: only
// the address the reader gave counts, never a kept picture or a video.
TEST(PicturePlan, RepeatedAddressesAreCopies) {
  const std::string r = "https://img.example/r.jpg";
  struct Row {
    const char* name;
    bool copies;      // CopyRepeats asked
    bool desc_alike;  // the description stamped as the others are
    bool first_kept;  // SKU 1 is stored from an earlier run
    std::vector<std::string> sku, main, desc;
    std::string video;
    // "<file> <- <file it copies>" or "<file>" for each picture planned.
    std::vector<std::string> want;
  };
  // Addresses are compared as plain text: http against https, or an added size suffix, makes a
  // different picture. A copy points at the first alike file, not at the copy before it, so SKU 3
  // names SKU 1 and not SKU 2.
  const Row kRows[] = {
      {"one address across the kinds: fetched once",
       true,
       true,
       false,
       {r, r, r},
       {r},
       {r, "https://img.example/d.jpg"},
       "",
       {"[B]SKU_001.jpg", "[B]SKU_002.jpg <- [B]SKU_001.jpg",
        "[B]SKU_003.jpg <- [B]SKU_001.jpg", "[A]Main_001.jpg <- [B]SKU_001.jpg",
        "[C]DESC_001.jpg <- [B]SKU_001.jpg", "[C]DESC_002.jpg"}},
      {"a kind stamped otherwise makes its own, once",
       true,
       false,
       false,
       {r, r},
       {},
       {r, r},
       "",
       {"[B]SKU_001.jpg", "[B]SKU_002.jpg <- [B]SKU_001.jpg", "[C]DESC_001.jpg",
        "[C]DESC_002.jpg <- [C]DESC_001.jpg"}},
      {"a kept picture is no source",
       true,
       true,
       true,
       {r, r, r},
       {},
       {},
       "",
       {"[B]SKU_002.jpg", "[B]SKU_003.jpg <- [B]SKU_002.jpg"}},
      {"addresses the reader kept apart stay apart",
       true,
       true,
       false,
       {r, "http://img.example/r.jpg", r + "_640x640.jpg"},
       {},
       {},
       "",
       {"[B]SKU_001.jpg", "[B]SKU_002.jpg", "[B]SKU_003.jpg"}},
      {"a video is never a copy",
       true,
       true,
       false,
       {},
       {r},
       {},
       r,
       {"[A]Main_001.jpg", "[D]VIDEO_001.mp4"}},
      {"not asked: every one fetched",
       false,
       true,
       false,
       {r, r},
       {r},
       {},
       "",
       {"[B]SKU_001.jpg", "[B]SKU_002.jpg", "[A]Main_001.jpg"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string mode = "2";
    ProductPage page;
    page.sku.addresses = row.sku;
    page.main.addresses = row.main;
    PicturePlan plan(1, &mode, base::SystemPath::FromUtf8("/s/"), "9", 100);
    if (row.first_kept) {
      // Answers yes for SKU 1 alone. That picture then drops out of the plan, and SKU 2 becomes
      // the source for SKU 3 while keeping its own number.
      plan.KeepStored([](const base::SystemPath& file, const std::string&, PictureKind) {
        return file.native() == "/s/9/[B]SKU_001.jpg";
      });
    }
    if (row.copies) {
      // Tells whether two kinds are made the same way. With desc_alike off, SKU and main still
      // match each other, and description matches only itself, so its first repeat needs a file of
      // its own.
      plan.CopyRepeats([&](PictureKind a, PictureKind b) {
        return row.desc_alike || (a == PictureKind::kDesc) == (b == PictureKind::kDesc);
      });
    }
    plan.AddPagePasses(page);
    plan.AddDescriptionPass(PictureList{.addresses = row.desc, .error = std::nullopt});
    plan.AddVideoPass(row.video);
    std::vector<std::string> planned;
    for (const PictureDone& picture : plan.pictures()) {
      // Both paths start with "/s/9/", 5 characters, which are cut from each side of the arrow.
      planned.push_back(
          picture.file.native().substr(5) +
          (picture.copy_of.empty() ? "" : " <- " + picture.copy_of.native().substr(5)));
    }
    EXPECT_EQ(planned, row.want);
  }
}

}  // namespace
}  // namespace harvest
