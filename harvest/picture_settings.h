// harvest/picture_settings.h: how the pictures of a run are made for the shop the
// seller lists on: which kinds carry the caption, the shape and size a kind is made
// in, the file-size cap, how many pictures of a kind are kept, and the presets that
// set these for one marketplace in one word. What the window's 水印设置… dialog keeps
// in velmar.conf's [pictures] group and velmar-harvest's options set; keys and values
// (UTF-8), the same as the options without their "--":
//   preset          original, shopee, ozon, amazon, mercadolibre (custom: none)
//   caption-on      a comma list of main, sku, desc; none for none
//   fit             WxH, e.g. 1200x1200; none for none
//   fit-on          a comma list of main, sku, desc; none for none
//   desc-max-width  pixels; 0 for none
//   pad-colour      #rrggbb
//   max-file-size   bytes, or a number with K (KiB) or M (MiB); 0 for none
//   max-main, max-sku, max-desc  pictures of the kind kept, in page order; 0 for all
// A preset is applied before the other keys, whatever their order, so that they
// override it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "harvest/conf_file.h"
#include "harvest/file_naming.h"
#include "harvest/run_events.h"
#include "imaging/caption_style.h"
#include "imaging/picture_shape.h"

namespace harvest {

enum class PicturePreset { kCustom, kOriginal, kShopee, kOzon, kAmazon, kMercadoLibre };

// The greatest values the settings take: past any shop's rule and any JPEG's side.
inline constexpr int kMaxPictureSide = 65500;     // fit, desc-max-width
inline constexpr int kMaxPictureCount = 100'000;  // max-main, max-sku, max-desc
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{1} << 30;

// The presets in the order the window lists them, kCustom last.
inline constexpr PicturePreset kPicturePresets[] = {
    PicturePreset::kOriginal, PicturePreset::kShopee,       PicturePreset::kOzon,
    PicturePreset::kAmazon,   PicturePreset::kMercadoLibre, PicturePreset::kCustom};

// "original", "shopee", "ozon", "amazon", "mercadolibre"; "custom" for kCustom.
std::string_view PresetName(PicturePreset preset);

// One flag per picture kind.
struct PictureKinds {
  bool sku = true, main = true, desc = true;
  bool Has(PictureKind kind) const;
  void Set(PictureKind kind, bool on);
  bool operator==(const PictureKinds&) const = default;
};

struct PictureSettings {
  PicturePreset preset = PicturePreset::kOriginal;
  PictureKinds caption_on;            // all three
  int fit_width = 0, fit_height = 0;  // 0: pictures keep their shape
  PictureKinds fit_on{.sku = true, .main = true, .desc = false};
  int desc_max_width = 0;
  imaging::Rgb pad{255, 255, 255};
  std::uint64_t max_file_bytes = 0;             // 0: no cap
  int max_sku = 0, max_main = 0, max_desc = 0;  // 0: all
  // A picture whose longer side is shorter than this is stored, with a warning: the
  // shop shows it blurred or refuses it. 0: no warning.
  int min_long_side = 0;
  // How the files are named ("names", "name-sku-by-value": on or off); no preset
  // changes it.
  FileNaming naming;

  bool operator==(const PictureSettings& other) const;
};

// Sets `key` (one of the keys above) from its text; "preset" sets every value the
// preset names and leaves the others. Fails with kInvalidArgument, Error::detail a
// Chinese sentence for the seller (UTF-8) naming the setting and the value, for an
// unknown key or a value that is unreadable or out of range; `settings` is then
// unchanged.
base::Result<void> SetPictureSetting(PictureSettings& settings, std::string_view key,
                                     std::string_view value);

// `values` (key, value) over `settings`: the presets among them first, then the rest
// in their order. Fails like SetPictureSetting on the first bad one.
base::Result<void> ApplyPictureSettings(
    PictureSettings& settings,
    const std::vector<std::pair<std::string, std::string>>& values);

// The [pictures] values of `conf` (ReadConfFile's) over the defaults; keys it does not
// know are passed over. Fails like SetPictureSetting on the first bad value.
base::Result<PictureSettings> PictureSettingsFrom(
    const std::map<std::string, std::string>& conf);

// The seller's picture settings as far as they can be used, and what could not.
struct KeptPictureSettings {
  PictureSettings settings;
  std::vector<SettingProblem> problems;  // in the file's line order
};

// The [pictures] values of `conf` over the defaults, as PictureSettingsFrom reads them,
// except that a bad value costs only its own setting, which keeps what the preset (or
// the default) gave it; each such value is one problem.
KeptPictureSettings PictureSettingsKeeping(const std::map<std::string, ConfEntry>& conf);

// The settings as velmar.conf's [pictures] values, key by key; reading them back with
// PictureSettingsFrom gives the same settings.
std::map<std::string, std::string> PictureSettingValues(const PictureSettings& settings);

// Whether pictures of `kind` carry the caption and logo.
bool CaptionOn(const PictureSettings& settings, PictureKind kind);

// The shape pictures of `kind` are made in.
imaging::PictureShape ShapeFor(const PictureSettings& settings, PictureKind kind);

// The caption style pictures of `kind` are stamped with: `style` when they carry the
// caption, else one that draws nothing (shared, never null).
std::shared_ptr<const imaging::CaptionStyle> StyleFor(
    const PictureSettings& settings, PictureKind kind,
    std::shared_ptr<const imaging::CaptionStyle> style);

// How many pictures of `kind` are kept at most; 0: all.
int MaxOfKind(const PictureSettings& settings, PictureKind kind);

// Every setting that changes a picture as one line of text, the same for settings
// that make the same pictures (the preset's name and the warning bound left out).
std::string PictureSettingsKey(const PictureSettings& settings);

// What makes a run's pictures, as the text the product record's fingerprint digests:
// the caption (GBK) alone while the style is the built-in caption's and the settings
// are the defaults (as records written before these settings hold it), else followed
// by every value of the style (its logo by a digest of its pixels) and the settings,
// so that changing any of them redoes the pictures.
std::string PictureRecipe(std::string_view caption, const imaging::CaptionStyle& style,
                          const PictureSettings& settings);

}  // namespace harvest
