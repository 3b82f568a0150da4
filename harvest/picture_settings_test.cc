/*
 * Drives the picture settings through their text form: key and value pairs go in, and the
 * resulting struct, caption choice, shape or error comes out. Applied turns pairs into settings
 * for the tests that expect success, while the refusal cases call the setters directly. Whole
 * structs are compared where a test must show that nothing else changed. Later tests carry the
 * settings through a conf map and back, fold them into a recipe string, and read one faulty file
 * both leniently and strictly.
 */
#include "harvest/picture_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harvest/conf_file.h"
#include "text/code_page.h"

namespace harvest {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

PictureSettings Applied(const Values& values) {
  PictureSettings settings;
  // The streamed error() is evaluated only when the expectation fails, so it is not called on a
  // success. EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
  // value; a failure is recorded and the caller carries on.
  const base::Result<void> set = ApplyPictureSettings(settings, values);
  EXPECT_TRUE(set.has_value()) << set.error().detail;
  return settings;
}

TEST(PictureSettings, DefaultsLeavePicturesAsTheyCame) {
  const PictureSettings settings;
  for (PictureKind kind : {PictureKind::kMain, PictureKind::kSku, PictureKind::kDesc}) {
    SCOPED_TRACE(std::string(KindName(kind)));
    EXPECT_TRUE(CaptionOn(settings, kind));
    EXPECT_EQ(ShapeFor(settings, kind), imaging::PictureShape{});
    EXPECT_EQ(MaxOfKind(settings, kind), 0);
  }
  EXPECT_EQ(settings.max_file_bytes, 0u);
  EXPECT_EQ(settings.preset, PicturePreset::kOriginal);
}

TEST(PictureSettings, PresetsSetTheirShopsRules) {
  struct Row {
    const char* preset;
    int fit_width, fit_height;
    std::uint64_t max_file_bytes;
    int max_main, min_long_side;
    bool main_caption;
  };
  // The sizes are int constants, 2 * 1024 * 1024 being 2097152, and fit both int and the unsigned
  // field, so the braces accept them without a narrowing error.
  const Row kRows[] = {
      {"original", 0, 0, 0, 0, 0, true},
      {"shopee", 1200, 1200, 2 * 1024 * 1024, 8, 800, false},
      {"ozon", 900, 1200, 0, 0, 1200, false},
      {"amazon", 2000, 2000, 0, 0, 1000, false},
      {"mercadolibre", 1200, 1200, 10 * 1024 * 1024, 0, 800, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.preset);
    const PictureSettings settings = Applied({{"preset", row.preset}});
    EXPECT_EQ(PresetName(settings.preset), row.preset);
    EXPECT_EQ(settings.fit_width, row.fit_width);
    EXPECT_EQ(settings.fit_height, row.fit_height);
    EXPECT_EQ(settings.max_file_bytes, row.max_file_bytes);
    EXPECT_EQ(settings.max_main, row.max_main);
    EXPECT_EQ(settings.min_long_side, row.min_long_side);
    EXPECT_EQ(CaptionOn(settings, PictureKind::kMain), row.main_caption);
    // SKU and description pictures keep the seller's choice.
    EXPECT_TRUE(CaptionOn(settings, PictureKind::kSku));
    EXPECT_TRUE(CaptionOn(settings, PictureKind::kDesc));
    // The fit goes to the main and SKU pictures; description pictures keep their shape.
    EXPECT_EQ(ShapeFor(settings, PictureKind::kMain).fit_width, row.fit_width);
    EXPECT_EQ(ShapeFor(settings, PictureKind::kSku).fit_height, row.fit_height);
    EXPECT_EQ(ShapeFor(settings, PictureKind::kDesc).fit_width, 0);
  }
}

TEST(PictureSettings, ExplicitValuesOverrideThePresetInAnyOrder) {
  // The fit and caption-on come before the preset on purpose: applied simply from left to right,
  // shopee would put 1200 back over the 1000 and take the main caption away again.
  const PictureSettings settings = Applied({{"fit", "1000x1000"},
                                            {"caption-on", "main,desc"},
                                            {"preset", "shopee"},
                                            {"max-main", "0"},
                                            {"fit-on", "main,sku,desc"},
                                            {"desc-max-width", "750"},
                                            {"pad-colour", "#F0F0F0"},
                                            {"max-file-size", "200K"},
                                            {"max-desc", "3"}});
  EXPECT_EQ(settings.preset, PicturePreset::kShopee);
  EXPECT_EQ(settings.fit_width, 1000);
  EXPECT_TRUE(CaptionOn(settings, PictureKind::kMain));
  // The caption-on list replaces the whole choice: sku is not named, so it loses the caption it
  // has by default.
  EXPECT_FALSE(CaptionOn(settings, PictureKind::kSku));
  // An explicit 0 must beat the preset's 8, so zero cannot be taken to mean that no value was
  // given.
  EXPECT_EQ(settings.max_main, 0);
  EXPECT_EQ(settings.max_desc, 3);
  // K counts 1024 bytes, so 200K is 204800.
  EXPECT_EQ(settings.max_file_bytes, 200u * 1024);
  const imaging::PictureShape desc = ShapeFor(settings, PictureKind::kDesc);
  // Only because fit-on names desc does the fit reach description pictures; their own width limit
  // of 750 travels beside it in the same shape.
  EXPECT_EQ(desc.fit_width, 1000);
  EXPECT_EQ(desc.max_width, 750);
  EXPECT_EQ(desc.pad.red, 0xF0);
}

TEST(PictureSettings, ReadBackFromTheConfFileAsWritten) {
  const PictureSettings chosen = Applied({{"preset", "ozon"},
                                          {"caption-on", "desc"},
                                          {"max-sku", "4"},
                                          {"pad-colour", "#102030"}});
  // Neither the key outside pictures/ nor the unknown one under it may make the reading fail,
  // although SetPictureSetting refuses an unknown key.
  std::map<std::string, std::string> conf = {{"save_folder", "/pics"},
                                             {"pictures/a_later_key", "x"}};
  for (const auto& [key, value] : PictureSettingValues(chosen))
    conf["pictures/" + key] = value;
  const base::Result<PictureSettings> read = PictureSettingsFrom(conf);
  ASSERT_TRUE(read.has_value()) << read.error().detail;
  // Comparing the whole struct catches a chosen value that is lost either in writing or in
  // reading.
  EXPECT_EQ(*read, chosen);
  EXPECT_EQ(PictureSettingsFrom({}).value(), PictureSettings{});
  EXPECT_FALSE(PictureSettingsFrom({{"pictures/fit", "wide"}}).has_value());
}

TEST(SetPictureSetting, RefusesWhatCannotBeUsed) {
  struct Row {
    const char* key;
    const char* value;
    const char* detail;  // part of Error::detail
  };
  // Some rows sit close to valid input: 12OOx1200 has letters O for zeros, 2G fails for its
  // suffix, and 2048M has a good suffix but is twice the 1G limit. The trailing comma in "main,"
  // leaves an empty kind, and fit_on has an underscore where the key has a hyphen.
  const Row kRows[] = {
      {"preset", "etsy", "“etsy”"},     {"caption-on", "main,cover", "main、sku、desc"},
      {"caption-on", "", "“”"},         {"caption-on", "main,", "“main,”"},
      {"fit", "1200", "宽x高"},         {"fit", "0x100", "“0x100”"},
      {"fit", "70000x100", "65500"},    {"fit", "12OOx1200", "“12OOx1200”"},
      {"desc-max-width", "-1", "宽度"}, {"pad-colour", "white", "#rrggbb"},
      {"max-file-size", "2G", "K、M"},  {"max-file-size", "2048M", "最多 1G"},
      {"max-file-size", "", "“”"},      {"max-main", "many", "张数"},
      {"max-sku", "100001", "100000"},  {"fit_on", "main", "没有这项图片设置：fit_on"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.key) + "=" + row.value);
    PictureSettings settings;
    const base::Result<void> set = SetPictureSetting(settings, row.key, row.value);
    // ASSERT, since the lines below read error(), which a successful result does not have.
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().code, base::ErrorCode::kInvalidArgument);
    EXPECT_NE(set.error().detail.find(row.detail), std::string::npos)
        << set.error().detail;
    EXPECT_EQ(settings, PictureSettings{}) << "unchanged on a failure";
  }
  PictureSettings settings;
  // The preset is valid by itself, so settings still equal to the defaults show that the pairs
  // before a bad one are not left applied.
  EXPECT_FALSE(ApplyPictureSettings(settings, {{"preset", "shopee"}, {"fit", "x"}}));
  EXPECT_EQ(settings, PictureSettings{}) << "all or nothing";
}

TEST(PictureRecipe, TheBuiltInCaptionAloneKeepsTheEarlierFingerprint) {
  const std::string caption = text::Utf8ToAnsi("官网：www.velmar.example");
  const imaging::CaptionStyle built_in = imaging::DefaultCaptionStyle(caption);
  EXPECT_EQ(PictureRecipe(caption, built_in, PictureSettings{}), caption);

  // Every other choice changes the recipe, each differently.
  std::vector<std::string> recipes;
  // Each recipe is compared with all the earlier ones, not just the last, so two unrelated choices
  // that happen to give the same string are caught too.
  auto add = [&](const imaging::CaptionStyle& style, const PictureSettings& settings) {
    const std::string recipe = PictureRecipe(caption, style, settings);
    for (const std::string& earlier : recipes) EXPECT_NE(recipe, earlier);
    recipes.push_back(recipe);
  };
  add(built_in, PictureSettings{});
  // The changes pile up on one style: each step differs from the one before in a single field, so
  // a field left out of the recipe would repeat the previous string.
  imaging::CaptionStyle style = built_in;
  style.colour = {0, 0, 255};
  add(style, {});
  style.position = imaging::CaptionPosition::kBottom;
  add(style, {});
  style.opacity = 50;
  add(style, {});
  style.size_percent = 150;
  add(style, {});
  auto logo = std::make_shared<imaging::Raster>(
      imaging::Raster{2, 1, 4, {0, 0, 255, 255, 0, 0, 255, 128}, {}});
  style.logo = logo;
  add(style, {});
  // A copy with the same dimensions and one changed byte, 128 to 255 in the second pixel. A recipe
  // made from the logo's size alone would not tell the two apart.
  auto other_logo = std::make_shared<imaging::Raster>(*logo);
  other_logo->pixels[7] = 255;
  style.logo = other_logo;
  add(style, {});
  // From here the built-in style is used again, so only the settings can make the recipes differ.
  for (const char* preset : {"shopee", "ozon", "amazon", "mercadolibre"})
    add(built_in, Applied({{"preset", preset}}));
  add(built_in, Applied({{"caption-on", "desc"}}));
  add(built_in, Applied({{"desc-max-width", "750"}}));
  add(built_in, Applied({{"pad-colour", "#000000"}}));
  add(built_in, Applied({{"max-desc", "5"}}));
}

// A bad [pictures] value costs only its own setting, which keeps what the preset gave
// it; the command line refuses the same file with the same words.
TEST(PictureSettingsKeeping, ABadValueCostsOnlyItsOwnSetting) {
  const std::string file =
      "[caption]\nopacity=80\n[pictures]\nmax-main=lots\npreset=shopee\n"
      "caption-on=desc\nfit=wide\n";
  const KeptPictureSettings kept = PictureSettingsKeeping(ParseConfEntries(file));
  EXPECT_EQ(kept.settings, Applied({{"preset", "shopee"}, {"caption-on", "desc"}}))
      << "the preset's own max-main and fit, and the seller's kinds";
  ASSERT_EQ(kept.problems.size(), 2u);
  EXPECT_EQ(kept.problems[0].key, "max-main");
  EXPECT_EQ(kept.problems[0].line, 4u);
  EXPECT_EQ(kept.problems[0].value, "lots");
  EXPECT_EQ(kept.problems[0].error.detail,
            "图片张数上限要在 0 到 100000 之间，不能是“lots”");
  EXPECT_EQ(kept.problems[1].key, "fit");
  EXPECT_EQ(kept.problems[1].line, 7u);

  const base::Result<PictureSettings> refused = PictureSettingsFrom(ParseConfText(file));
  ASSERT_FALSE(refused.has_value());
  // The problems above follow the file's order, whereas the strict reading stops at its first
  // failure in the settings' order, hence index 1 here.
  EXPECT_EQ(refused.error().detail, kept.problems[1].error.detail)
      << "the first bad value in the order the settings are set: fit before max-main";
}

}  // namespace
}  // namespace harvest
