// The settings file as the window and velmar-harvest read it, and the caption settings
// taken from it: no crash, no hang, and whatever is taken stays within the settings'
// bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "harvest/caption_settings.h"
#include "harvest/conf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::map<std::string, std::string> values = harvest::ParseConfText(content);
  for (const auto& [key, value] : values) {
    if (key.find('\n') != std::string::npos) std::abort();
    if (value.size() > content.size() * 4 + 4) std::abort();  // a UTF-8 unit per escape
  }
  const base::Result<harvest::CaptionSettings> settings =
      harvest::CaptionSettingsFrom(values);
  if (settings) {
    std::size_t characters = 0;
    for (const char c : settings->text)
      characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (characters > harvest::kMaxCaptionCharacters) std::abort();
    if (settings->opacity < harvest::kMinOpacity ||
        settings->opacity > harvest::kMaxOpacity)
      std::abort();
    if (settings->size_percent < harvest::kMinSizePercent ||
        settings->size_percent > harvest::kMaxSizePercent)
      std::abort();
    // What is written reads back the same.
    std::string written = "[caption]\n";
    for (const auto& [key, value] : harvest::CaptionSettingValues(*settings)) {
      const bool plain =
          !value.starts_with('@') && !value.starts_with(' ') && !value.ends_with(' ') &&
          std::all_of(value.begin(), value.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
          });
      if (!plain) return 0;  // the window's writer escapes these; this check does not
      written += key + "=" + value + "\n";
    }
    const base::Result<harvest::CaptionSettings> back =
        harvest::CaptionSettingsFrom(harvest::ParseConfText(written));
    if (!back || !(*back == *settings)) std::abort();
  }
  return 0;
}
