#include "harvest/caption_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

#include "harvest/settings.h"
#include "harvest/texts.h"

namespace harvest {
namespace {

constexpr char kGroup[] = "caption/";

struct PositionName {
  imaging::CaptionPosition position;
  const char* name;
};
// Read in both directions: a position missing here is refused by name and written out as "middle".
constexpr PositionName kPositions[] = {
    {imaging::CaptionPosition::kMiddle, "middle"},
    {imaging::CaptionPosition::kTop, "top"},
    {imaging::CaptionPosition::kBottom, "bottom"},
};

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "80%" stops at the "%" and is refused, as are a leading
  // space and a value too big for int.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

base::Result<void> OutOfRange(const std::string& what, std::string_view value) {
  return base::Fail(base::ErrorCode::kInvalidArgument,
                    what + "“" + std::string(value) + "”");
}

std::size_t CodePoints(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `count` characters (code points) of `utf8`.
std::string FirstCharacters(std::string_view utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count)
      return std::string(utf8.substr(0, i));
  }
  return std::string(utf8);
}

// Sets each [caption] value of `conf` that names a setting over `settings`, in key
// order; a bad value leaves its setting as it was and becomes a problem.
std::vector<SettingProblem> ApplyCaptionValues(
    const std::map<std::string, ConfEntry>& conf, CaptionSettings& settings) {
  std::vector<SettingProblem> problems;
  for (const auto& [key, entry] : conf) {
    if (!key.starts_with(kGroup)) continue;
    const std::string_view name = std::string_view(key).substr(sizeof kGroup - 1);
    if (name != "text" && name != "logo" && name != "colour" && name != "position" &&
        name != "opacity" && name != "size") {
      continue;
    }
    if (base::Result<void> set = SetCaptionSetting(settings, name, entry.value); !set)
      problems.push_back({std::string(name), entry.line, entry.value, set.error()});
  }
  return problems;
}

}  // namespace

std::optional<imaging::Rgb> ColourFromText(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 6, value, 16);
  if (error != std::errc() || end != text.data() + 6) return std::nullopt;
  return imaging::Rgb{static_cast<unsigned char>(value >> 16),
                      static_cast<unsigned char>((value >> 8) & 0xFF),
                      static_cast<unsigned char>(value & 0xFF)};
}

// Compares field by field, so a new setting has to be added here or a change to it alone would go
// unnoticed.
bool CaptionSettings::operator==(const CaptionSettings& other) const {
  return text == other.text && colour.red == other.colour.red &&
         colour.green == other.colour.green && colour.blue == other.colour.blue &&
         position == other.position && opacity == other.opacity &&
         size_percent == other.size_percent && logo == other.logo;
}

CaptionSettings DefaultCaptionSettings() {
  CaptionSettings settings;
  settings.text = CaptionText();
  return settings;
}

base::Result<void> SetCaptionSetting(CaptionSettings& settings, std::string_view key,
                                     std::string_view value) {
  const Texts& texts = UserTexts();
  if (key == "text") {
    // The value is not repeated in the sentence: it may be megabytes long.
    if (const std::size_t length = CodePoints(value); length > kMaxCaptionCharacters) {
      return base::Fail(base::ErrorCode::kInvalidArgument,
                        texts.setting_text_intro + std::to_string(kMaxCaptionCharacters) +
                            texts.setting_text_middle + std::to_string(length) +
                            texts.setting_text_outro);
    }
    settings.text = std::string(value);
  } else if (key == "logo") {
    settings.logo = std::string(value);
  } else if (key == "colour") {
    const std::optional<imaging::Rgb> colour = ColourFromText(value);
    if (!colour) return OutOfRange(texts.setting_colour, value);
    settings.colour = *colour;
  } else if (key == "position") {
    for (const PositionName& known : kPositions) {
      if (value == known.name) {
        settings.position = known.position;
        return {};
      }
    }
    return OutOfRange(texts.setting_position, value);
  } else if (key == "opacity" || key == "size") {
    const bool opacity = key == "opacity";
    const std::optional<int> number = WholeNumber(value);
    const int low = opacity ? kMinOpacity : kMinSizePercent;
    const int high = opacity ? kMaxOpacity : kMaxSizePercent;
    if (!number || *number < low || *number > high)
      return OutOfRange(opacity ? texts.setting_opacity : texts.setting_size, value);
    (opacity ? settings.opacity : settings.size_percent) = *number;
  } else {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      texts.setting_unknown + std::string(key));
  }
  return {};
}

base::Result<CaptionSettings> CaptionSettingsFrom(
    const std::map<std::string, std::string>& conf) {
  std::map<std::string, ConfEntry> entries;
  for (const auto& [key, value] : conf) entries.emplace(key, ConfEntry{value, 0});
  CaptionSettings settings = DefaultCaptionSettings();
  std::vector<SettingProblem> problems = ApplyCaptionValues(entries, settings);
  if (!problems.empty()) return std::unexpected(std::move(problems.front().error));
  return settings;
}

KeptCaptionSettings CaptionSettingsKeeping(const std::map<std::string, ConfEntry>& conf) {
  KeptCaptionSettings kept{DefaultCaptionSettings(), {}};
  kept.problems = ApplyCaptionValues(conf, kept.settings);
  for (const SettingProblem& problem : kept.problems) {
    if (problem.key == "text")
      kept.settings.text = FirstCharacters(problem.value, kMaxCaptionCharacters);
  }
  if (!kept.settings.logo.empty() && !imaging::LoadLogo(kept.settings.logo)) {
    const auto logo = conf.find(std::string(kGroup) + "logo");
    kept.problems.push_back(
        {"logo", logo == conf.end() ? 0 : logo->second.line, kept.settings.logo,
         base::Error{base::ErrorCode::kInvalidArgument,
                     UserTexts().setting_logo + "“" + kept.settings.logo + "”"}});
    kept.settings.logo.clear();
  }
  InFileOrder(kept.problems);
  return kept;
}

std::map<std::string, std::string> CaptionSettingValues(const CaptionSettings& settings) {
  // "#", six digits and the terminating zero fill the eight bytes exactly.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", settings.colour.red,
                settings.colour.green, settings.colour.blue);
  std::string position = "middle";
  for (const PositionName& known : kPositions) {
    if (known.position == settings.position) position = known.name;
  }
  // The keys carry no "caption/" prefix, which CaptionSettingsFrom needs to recognise them.
  return {{"text", settings.text},
          {"colour", colour},
          {"position", position},
          {"opacity", std::to_string(settings.opacity)},
          {"size", std::to_string(settings.size_percent)},
          {"logo", settings.logo}};
}

// Copies values only and leaves the logo unset, so it cannot fail over a logo as MakeCaptionStyle
// can.
imaging::CaptionStyle StyleWithoutLogo(const CaptionSettings& settings) {
  imaging::CaptionStyle style;
  style.text = settings.text;
  style.colour = settings.colour;
  style.position = settings.position;
  style.opacity = settings.opacity;
  style.size_percent = settings.size_percent;
  return style;
}

base::Result<std::shared_ptr<const imaging::CaptionStyle>> MakeCaptionStyle(
    const CaptionSettings& settings) {
  auto style = std::make_shared<imaging::CaptionStyle>(StyleWithoutLogo(settings));
  if (!settings.logo.empty()) {
    base::Result<std::shared_ptr<const imaging::Raster>> logo =
        imaging::LoadLogo(settings.logo);
    if (!logo) {
      base::Error error = logo.error();
      // Puts the logo setting in front of the reason, so that the message tells which logo failed.
      error.detail = settings.logo + ": " + error.detail;
      return std::unexpected(std::move(error));
    }
    style->logo = std::move(*logo);
  }
  // From here on the style is const, so its holders can share it but not change it.
  return std::shared_ptr<const imaging::CaptionStyle>(std::move(style));
}

}  // namespace harvest
