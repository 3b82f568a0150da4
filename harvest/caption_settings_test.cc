#include "harvest/caption_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace harvest {
namespace {

TEST(CaptionSettingsFrom, ReadsTheCaptionGroupOverTheDefaults) {
  const CaptionSettings defaults = DefaultCaptionSettings();
  EXPECT_EQ(defaults.text, "官网：www.velmar.example/QQ微信:0000-0000");
  EXPECT_EQ(defaults.colour.red, 255);
  EXPECT_EQ(defaults.colour.green, 0);
  EXPECT_EQ(defaults.opacity, 100);

  const std::map<std::string, std::string> conf = {
      {"save_folder", "/pics"},
      {"caption/text", "Tiếng Việt ✓"},
      {"caption/colour", "#0080FF"},
      {"caption/position", "bottom"},
      {"caption/opacity", "60"},
      {"caption/size", "150"},
      {"caption/logo", "/home/ann/logo.png"},
      {"caption/unknown_later_key", "x"},
  };
  const base::Result<CaptionSettings> read = CaptionSettingsFrom(conf);
  ASSERT_TRUE(read.has_value()) << read.error().detail;
  EXPECT_EQ(read->text, "Tiếng Việt ✓");
  EXPECT_EQ(read->colour.red, 0x00);
  EXPECT_EQ(read->colour.green, 0x80);
  EXPECT_EQ(read->colour.blue, 0xFF);
  EXPECT_EQ(read->position, imaging::CaptionPosition::kBottom);
  EXPECT_EQ(read->opacity, 60);
  EXPECT_EQ(read->size_percent, 150);
  EXPECT_EQ(read->logo, "/home/ann/logo.png");

  // What is written reads back the same.
  std::map<std::string, std::string> written;
  for (const auto& [key, value] : CaptionSettingValues(*read))
    written["caption/" + key] = value;
  EXPECT_EQ(CaptionSettingsFrom(written).value(), *read);

  const base::Result<CaptionSettings> empty_text =
      CaptionSettingsFrom({{"caption/text", ""}});
  ASSERT_TRUE(empty_text.has_value());
  EXPECT_EQ(empty_text->text, "") << "no caption is the seller's choice";
}

TEST(SetCaptionSetting, RefusesValuesOutOfRange) {
  struct Row {
    const char* key;
    const char* value;
    const char* detail;  // part of Error::detail
  };
  const Row kRows[] = {
      {"opacity", "0", "1 到 100"},
      {"opacity", "101", "“101”"},
      {"opacity", "50%", "不透明度"},
      {"size", "24", "25% 到 400%"},
      {"size", "401", "“401”"},
      {"colour", "red", "#rrggbb"},
      {"colour", "#12345", "“#12345”"},
      {"position", "left", "middle、top 或 bottom"},
      {"font", "x", "没有这项水印设置：font"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.key) + "=" + row.value);
    CaptionSettings settings = DefaultCaptionSettings();
    const base::Result<void> set = SetCaptionSetting(settings, row.key, row.value);
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().code, base::ErrorCode::kInvalidArgument);
    EXPECT_NE(set.error().detail.find(row.detail), std::string::npos)
        << set.error().detail;
    EXPECT_EQ(settings, DefaultCaptionSettings()) << "nothing changed";
  }
  EXPECT_FALSE(CaptionSettingsFrom({{"caption/opacity", "0"}}).has_value());
}

TEST(SetCaptionSetting, BoundsTheCaptionTextInCharacters) {
  CaptionSettings settings = DefaultCaptionSettings();
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "水";
  ASSERT_TRUE(SetCaptionSetting(settings, "text", longest).has_value());
  EXPECT_EQ(settings.text, longest) << "200 characters of three bytes each fit";

  const std::string flood(10 << 20, 'x');
  const base::Result<void> set = SetCaptionSetting(settings, "text", flood);
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error().code, base::ErrorCode::kInvalidArgument);
  EXPECT_EQ(set.error().detail, "水印文字最多 200 个字，这段有 10485760 个字");
  EXPECT_EQ(settings.text, longest) << "unchanged";
  EXPECT_FALSE(CaptionSettingsFrom({{"caption/text", longest + "x"}}).has_value());
}

TEST(MakeCaptionStyle, NamesALogoThatCannotBeRead) {
  CaptionSettings settings = DefaultCaptionSettings();
  settings.logo = "/nonexistent/logo.png";
  const auto style = MakeCaptionStyle(settings);
  ASSERT_FALSE(style.has_value());
  EXPECT_NE(style.error().detail.find("/nonexistent/logo.png"), std::string::npos);
  settings.logo.clear();
  settings.opacity = 40;
  const auto made = MakeCaptionStyle(settings);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ((*made)->opacity, 40);
  EXPECT_EQ((*made)->logo, nullptr);
}

}  // namespace
}  // namespace harvest
