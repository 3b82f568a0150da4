#include "harvest/caption_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "imaging/fixture_encoders.h"
#include "tests/fixtures/temp_folder.h"

namespace harvest {
namespace {

TEST(CaptionSettingsFrom, ReadsTheCaptionGroupOverTheDefaults) {
  const CaptionSettings defaults = DefaultCaptionSettings();
  EXPECT_EQ(defaults.text, "官网：www.velmar.example/QQ微信:0000-0000");
  EXPECT_EQ(defaults.colour.red, 255);
  EXPECT_EQ(defaults.colour.green, 0);
  EXPECT_EQ(defaults.opacity, 100);

  // Holds a key from outside the group and an unknown key inside it, so the read succeeds only if
  // both are passed over.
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
  // CaptionSettingValues gives bare keys such as "text", while CaptionSettingsFrom looks for
  // "caption/text", so the group is put back in front before reading again.
  for (const auto& [key, value] : CaptionSettingValues(*read))
    written["caption/" + key] = value;
  EXPECT_EQ(CaptionSettingsFrom(written).value(), *read);

  // A key present with an empty value must differ from an absent key, which would leave the
  // built-in caption in place.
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
  // The numbers lie one step outside their ranges: 0 and 101 around 1..100, 24 and 401 around
  // 25..400.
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
    // Fresh settings for each row, so a change left by one refused value cannot hide in the next
    // comparison.
    CaptionSettings settings = DefaultCaptionSettings();
    const base::Result<void> set = SetCaptionSetting(settings, row.key, row.value);
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error().code, base::ErrorCode::kInvalidArgument);
    EXPECT_NE(set.error().detail.find(row.detail), std::string::npos)
        << set.error().detail;
    EXPECT_EQ(settings, DefaultCaptionSettings()) << "nothing changed";
  }
  // The same refusal must come through when the value is read from a whole group.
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
  // With no path there is no file to read, so the style is made and its logo pointer stays null.
  settings.logo.clear();
  settings.opacity = 40;
  const auto made = MakeCaptionStyle(settings);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ((*made)->opacity, 40);
  EXPECT_EQ((*made)->logo, nullptr);
}

// A hand-edited velmar.conf with one bad value: the window keeps the seller's other
// settings and names the bad one by its line; the command line refuses the same file
// with the same words.
TEST(CaptionSettingsKeeping, ABadValueCostsOnlyItsOwnSetting) {
  const testing_support::TempFolder folder("caption_keeping_");
  const std::string logo = (folder / "logo.png").string();
  std::ofstream(logo, std::ios::binary)
      << imaging::EncodePng({4, 4, 4, std::vector<unsigned char>(4 * 4 * 4, 200), {}})
             .value();
  std::ofstream(folder / "not-a.png") << "no picture";
  std::string too_long, cut;
  for (int i = 0; i < 201; ++i) too_long += "字";
  for (int i = 0; i < 200; ++i) cut += "字";

  CaptionSettings seller;
  seller.text = "我的小店 ABC";
  seller.colour = {0, 255, 0};
  seller.position = imaging::CaptionPosition::kTop;
  seller.opacity = 80;
  seller.size_percent = 120;
  seller.logo = logo;
  struct Row {
    const char* key;
    std::string value;
    std::size_t line;
    std::string detail;
    std::function<void(CaptionSettings&)> kept;  // the seller's, but for the bad value
  };
  const Row kRows[] = {
      {"opacity", "150", 7, "水印不透明度要在 1 到 100 之间，不能是“150”",
       [](CaptionSettings& s) { s.opacity = 100; }},
      {"colour", "pink", 5, "水印颜色要写成 #rrggbb（例如 #ff0000），不能是“pink”",
       [](CaptionSettings& s) {
         s.colour = imaging::Rgb{255, 0, 0};
       }},
      {"size", "10", 8, "水印大小要在 25% 到 400% 之间，不能是“10”",
       [](CaptionSettings& s) { s.size_percent = 100; }},
      {"position", "left", 6, "水印位置只能是 middle、top 或 bottom，不能是“left”",
       [](CaptionSettings& s) { s.position = imaging::CaptionPosition::kMiddle; }},
      {"logo", (folder / "not-a.png").string(), 9,
       "水印图标要是一个能读取的 PNG 图片，这个文件不能用：“" +
           (folder / "not-a.png").string() + "”",
       [](CaptionSettings& s) { s.logo.clear(); }},
      {"text", too_long, 4, "水印文字最多 200 个字，这段有 201 个字",
       [&cut](CaptionSettings& s) { s.text = cut; }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    std::map<std::string, std::string> values = CaptionSettingValues(seller);
    values[row.key] = row.value;
    std::string file = "[General]\r\nsave_folder=/pics\r\n[caption]\r\n";
    // As the window writes them: a Windows path's backslashes escaped.
    for (const char* key : {"text", "colour", "position", "opacity", "size", "logo"}) {
      std::string value = values[key];
      for (std::size_t at = 0; (at = value.find('\\', at)) != std::string::npos; at += 2)
        value.insert(at, 1, '\\');
      file += std::string(key) + "=" + value + "\r\n";
    }
    const std::map<std::string, ConfEntry> conf = ParseConfEntries(file);

    const KeptCaptionSettings kept = CaptionSettingsKeeping(conf);
    CaptionSettings want = seller;
    row.kept(want);
    EXPECT_EQ(kept.settings, want);
    ASSERT_EQ(kept.problems.size(), 1u);
    EXPECT_EQ(kept.problems[0].key, row.key);
    EXPECT_EQ(kept.problems[0].line, row.line);
    EXPECT_EQ(kept.problems[0].value, row.value);
    EXPECT_EQ(kept.problems[0].error.code, base::ErrorCode::kInvalidArgument);
    EXPECT_EQ(kept.problems[0].error.detail, row.detail);

    // The command line reads no logo before the run; every other value it refuses.
    const base::Result<CaptionSettings> refused =
        CaptionSettingsFrom(ParseConfText(file));
    if (std::string_view(row.key) == "logo") {
      EXPECT_TRUE(refused.has_value());
    } else {
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().detail, row.detail);
    }
  }

  // Two bad values: both named, in the file's order.
  const KeptCaptionSettings two =
      CaptionSettingsKeeping(ParseConfEntries("[caption]\nsize=0\ntext=好\ncolour=x\n"));
  ASSERT_EQ(two.problems.size(), 2u);
  EXPECT_EQ(two.problems[0].key, "size");
  EXPECT_EQ(two.problems[1].line, 4u);
  EXPECT_EQ(two.settings.text, "好");
}

}  // namespace
}  // namespace harvest
