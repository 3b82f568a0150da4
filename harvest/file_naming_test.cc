/*
 * Checks the file names of the three schemes and the way from a scheme to its text and back. The
 * first test runs a table through FileName with the fixed item id "77", so a row differs only in
 * naming, kind, number, main count and SKU value. The second needs no table, since a scheme has to
 * survive its own round trip.
 */
#include "harvest/file_naming.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harvest::FileNaming;
using harvest::NameScheme;
using harvest::PictureKind;

TEST(FileName, Schemes) {
  struct Row {
    const char* name;
    FileNaming naming;
    PictureKind kind;
    int number, main_count;
    std::string value, want;
  };
  const FileNaming kDesign{};
  // Differs from kDesign in the flag alone, so the paired rows show that the value reaches SKU
  // names only when asked for, and main names not even then.
  const FileNaming kByValue{.scheme = NameScheme::kDesign, .sku_by_value = true};
  const FileNaming kOzon{.scheme = NameScheme::kOzon, .sku_by_value = false};
  const FileNaming kShopee{.scheme = NameScheme::kShopee, .sku_by_value = false};
  // The by-value rows also fix what SafeFileName leaves: "CON" gains an underscore, and ".."
  // leaves nothing, so its separating underscore goes too. The shop rows follow the place:
  // Shopee's SKU picture 7 behind 5 main ones is 5 + 7 = 12, and with no main picture Ozon's SKU
  // picture 1 takes the bare id.
  const Row kRows[] = {
      {"design main", kDesign, PictureKind::kMain, 1, 5, "", "[A]Main_001.jpg"},
      {"design SKU keeps its number only", kDesign, PictureKind::kSku, 2, 5, "红色",
       "[B]SKU_002.jpg"},
      {"design video", kDesign, PictureKind::kVideo, 1, 5, "", "[D]VIDEO_001.mp4"},
      {"by value", kByValue, PictureKind::kSku, 1, 5, "红色", "[B]SKU_001_红色.jpg"},
      {"by value, made safe", kByValue, PictureKind::kSku, 3, 5, "Black/White: 2*",
       "[B]SKU_003_Black_White_ 2_.jpg"},
      {"by value, a device name", kByValue, PictureKind::kSku, 4, 5, "CON",
       "[B]SKU_004_CON_.jpg"},
      {"by value, nothing left of the value", kByValue, PictureKind::kSku, 5, 5, "..",
       "[B]SKU_005.jpg"},
      {"by value names no main picture", kByValue, PictureKind::kMain, 1, 5, "红色",
       "[A]Main_001.jpg"},
      {"ozon: the first main picture", kOzon, PictureKind::kMain, 1, 5, "", "77.jpg"},
      {"ozon: the next main pictures", kOzon, PictureKind::kMain, 5, 5, "", "77_4.jpg"},
      {"ozon: SKU pictures behind the main ones", kOzon, PictureKind::kSku, 1, 5, "红色",
       "77_5.jpg"},
      {"ozon: a SKU picture first when there is no main one", kOzon, PictureKind::kSku, 1,
       0, "", "77.jpg"},
      {"ozon: description pictures keep the design's names", kOzon, PictureKind::kDesc, 2,
       5, "", "[C]DESC_002.jpg"},
      {"shopee: two digits", kShopee, PictureKind::kMain, 1, 5, "", "77_01.jpg"},
      {"shopee: SKU pictures behind the main ones", kShopee, PictureKind::kSku, 7, 5, "",
       "77_12.jpg"},
      {"shopee: the video keeps the design's name", kShopee, PictureKind::kVideo, 1, 5,
       "", "[D]VIDEO_001.mp4"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::FileName(row.naming, "77", row.kind, row.number, row.main_count,
                                row.value),
              row.want);
  }
}

TEST(FileName, SchemeNames) {
  for (NameScheme scheme : {NameScheme::kDesign, NameScheme::kOzon, NameScheme::kShopee})
    EXPECT_EQ(harvest::NameSchemeFromName(harvest::NameSchemeName(scheme)), scheme);
  // The lookup is exact: a capital letter or an empty text gives no scheme instead of the default
  // one.
  EXPECT_FALSE(harvest::NameSchemeFromName("Ozon").has_value());
  EXPECT_FALSE(harvest::NameSchemeFromName("").has_value());
}

}  // namespace
