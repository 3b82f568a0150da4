// harvest/caption_settings.h: the seller's caption as a setting: what the window's
// Settings > 水印设置… dialog edits and keeps in velmar.conf's [caption] group, and what
// velmar-harvest starts from before its own options. Keys and values (UTF-8):
//   text      the caption; empty for none (the built-in caption when the key is absent)
//   colour    "#rrggbb"
//   position  "middle", "top" or "bottom"
//   opacity   percent, 1..100
//   size      percent of the automatic size, 25..400
//   logo      a PNG's path (file-system bytes); empty for none
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "harvest/conf_file.h"
#include "imaging/caption_style.h"

namespace harvest {

inline constexpr int kMinOpacity = 1, kMaxOpacity = 100;
inline constexpr int kMinSizePercent = 25, kMaxSizePercent = 400;
// The longest caption, in characters (code points): a caption runs along one line of
// a picture, and a longer text only costs memory and drawing time.
inline constexpr std::size_t kMaxCaptionCharacters = 200;

struct CaptionSettings {
  std::string text;  // UTF-8
  imaging::Rgb colour{255, 0, 0};
  imaging::CaptionPosition position = imaging::CaptionPosition::kMiddle;
  int opacity = 100;
  int size_percent = 100;
  std::string logo;

  bool operator==(const CaptionSettings& other) const;
};

// "#rrggbb" (or "rrggbb"), hexadecimal digits in either case, as a colour; nullopt
// for any other text.
std::optional<imaging::Rgb> ColourFromText(std::string_view text);

// The built-in caption (CaptionText, as UTF-8) in red across the middle, no logo.
CaptionSettings DefaultCaptionSettings();

// Sets the setting `key` (one of the keys above) from its text. Fails with
// kInvalidArgument, Error::detail a Chinese sentence for the seller naming the setting
// and its range (UTF-8), for an unknown key or a value that is unreadable or out of
// range (a text longer than kMaxCaptionCharacters included, its length named); `settings`
// is then unchanged.
base::Result<void> SetCaptionSetting(CaptionSettings& settings, std::string_view key,
                                     std::string_view value);

// The [caption] values of `conf` (ReadConfFile's) over the defaults; keys it does not
// know are passed over. Fails like SetCaptionSetting on the first bad value.
base::Result<CaptionSettings> CaptionSettingsFrom(
    const std::map<std::string, std::string>& conf);

// The seller's settings as far as they can be used, and what could not.
struct KeptCaptionSettings {
  CaptionSettings settings;
  std::vector<SettingProblem> problems;  // in the file's line order
};

// The [caption] values of `conf` over the defaults, as CaptionSettingsFrom reads them,
// except that a bad value costs only its own setting, which keeps its default: a
// caption text too long is cut to its first kMaxCaptionCharacters characters (never the
// built-in caption), and a logo that imaging::LoadLogo cannot read is left out (its
// problem's error kInvalidArgument, the sentence naming the file). Each such value is
// one problem. Reads the logo file; any thread.
KeptCaptionSettings CaptionSettingsKeeping(const std::map<std::string, ConfEntry>& conf);

// The settings as velmar.conf's [caption] values, key by key ("text", "colour", ...).
std::map<std::string, std::string> CaptionSettingValues(const CaptionSettings& settings);

// The style of `settings` without its logo, for a caller that reads the logo itself
// (the settings dialog keeps it while its path stays the same).
imaging::CaptionStyle StyleWithoutLogo(const CaptionSettings& settings);

// What the stamping draws: the text, and the logo read from its file. Fails as
// imaging::LoadLogo does, Error::detail naming the file.
base::Result<std::shared_ptr<const imaging::CaptionStyle>> MakeCaptionStyle(
    const CaptionSettings& settings);

}  // namespace harvest
