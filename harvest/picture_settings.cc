/*
 * Turns the text values of picture settings into a PictureSettings and back, and derives from it
 * what a run needs for each picture kind. Values from the options and from the configuration all
 * pass through ApplyEach, which calls SetPictureSetting once per value, presets first. The callers
 * differ in how they treat a bad value: two give up with the first problem, one keeps the good
 * values and lists the problems. PictureSettingValues is the one place that writes settings as
 * text; the comparison key, equality and the recipe are built on it, so a change to its format
 * reaches all of them.
 */
#include "harvest/picture_settings.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "base/sha256.h"
#include "harvest/caption_settings.h"
#include "harvest/texts.h"

namespace harvest {
namespace {

constexpr char kGroup[] = "pictures/";
// PictureValues passes over a name that is not listed here before SetPictureSetting sees it. A new
// setting therefore needs an entry here, a branch in SetPictureSetting and a line in
// PictureSettingValues.
constexpr std::string_view kKeys[] = {
    "preset",         "caption-on", "fit",           "fit-on",
    "desc-max-width", "pad-colour", "max-file-size", "max-main",
    "max-sku",        "max-desc",   "names",         "name-sku-by-value"};
// Past any shop's rule and any JPEG's side.
constexpr int kMaxSide = 65500;
constexpr int kMaxCount = 100'000;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// This order is also the order KindsText writes, and so part of the settings key. Changing it
// changes the key of unchanged settings.
constexpr PictureKind kKinds[] = {PictureKind::kMain, PictureKind::kSku,
                                  PictureKind::kDesc};

// What one preset sets; a 0 means no fit, no cap, all pictures or no warning. kCustom has no row,
// since it stands for values that belong to no preset.
struct PresetRule {
  PicturePreset preset;
  std::string_view name;
  int fit_width, fit_height;
  std::uint64_t max_file_bytes;
  int max_main;
  int min_long_side;
};
// The sources of these figures are in the README, under "Pictures for other shops".
constexpr PresetRule kPresetRules[] = {
    {PicturePreset::kOriginal, "original", 0, 0, 0, 0, 0},
    {PicturePreset::kShopee, "shopee", 1200, 1200, 2u << 20, 8, 800},
    {PicturePreset::kOzon, "ozon", 900, 1200, 0, 0, 1200},
    {PicturePreset::kAmazon, "amazon", 2000, 2000, 0, 0, 1000},
    {PicturePreset::kMercadoLibre, "mercadolibre", 1200, 1200, 10u << 20, 0, 800},
};

// Reads digits only, with no sign, space or trailing text: "12x" stops early and is refused, and a
// number too big for 64 bits comes back as an error rather than wrapping.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Reads "none" or a comma list in any order; a repeated word does no harm. Starts with all flags
// off, because the defaults of PictureKinds are on.
std::optional<PictureKinds> Kinds(std::string_view text) {
  PictureKinds kinds{.sku = false, .main = false, .desc = false};
  if (text == "none") return kinds;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    bool known = false;
    for (PictureKind kind : kKinds) {
      if (word == KindName(kind)) {
        kinds.Set(kind, true);
        known = true;
      }
    }
    if (!known) return std::nullopt;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // A comma must be followed by another word, so "main," is refused instead of being read as
    // "main".
    if (text.empty()) return std::nullopt;
  }
  // Reached with no flag set only for empty text: switching all kinds off takes the word "none".
  if (kinds == PictureKinds{.sku = false, .main = false, .desc = false})
    return std::nullopt;
  return kinds;
}

std::string KindsText(const PictureKinds& kinds) {
  std::string text;
  for (PictureKind kind : kKinds) {
    if (!kinds.Has(kind)) continue;
    if (!text.empty()) text += ',';
    text += KindName(kind);
  }
  // Writes "none" for no kinds, the form Kinds reads back; empty text would be refused there.
  return text.empty() ? "none" : text;
}

std::optional<std::uint64_t> FileSize(std::string_view text) {
  std::uint64_t unit = 1;
  if (text.ends_with('K') || text.ends_with('k')) unit = 1024;
  if (text.ends_with('M') || text.ends_with('m')) unit = 1024 * 1024;
  // A unit without a number, such as "M", leaves empty text, which Number refuses.
  if (unit != 1) text.remove_suffix(1);
  const std::optional<std::uint64_t> number = Number(text);
  // Dividing the limit instead of multiplying the number keeps the product from overflowing. With
  // M the limit is 1024, so "1024M" passes and "1025M" does not.
  if (!number || *number > kMaxPictureFileBytes / unit) return std::nullopt;
  return *number * unit;
}

base::Result<void> Refused(const std::string& what, std::string_view value) {
  return base::Fail(base::ErrorCode::kInvalidArgument,
                    what + "“" + std::string(value) + "”");
}

// Overwrites each value a preset governs, zeros included, so that nothing of an earlier preset's
// shape or limits lingers. The description width and the file naming are left alone.
void ApplyPreset(PictureSettings& settings, const PresetRule& rule) {
  settings.preset = rule.preset;
  settings.fit_width = rule.fit_width;
  settings.fit_height = rule.fit_height;
  settings.fit_on = PictureSettings{}.fit_on;
  settings.pad = {255, 255, 255};
  settings.max_file_bytes = rule.max_file_bytes;
  settings.max_main = rule.max_main;
  settings.max_sku = 0;
  settings.max_desc = 0;
  settings.min_long_side = rule.min_long_side;
  // Every shop with a rule bans text and logos on the main picture.
  if (rule.preset != PicturePreset::kOriginal) settings.caption_on.main = false;
}

// The [pictures] values of `conf` that name a setting, by key.
std::vector<std::pair<std::string, ConfEntry>> PictureValues(
    const std::map<std::string, ConfEntry>& conf) {
  std::vector<std::pair<std::string, ConfEntry>> values;
  for (const auto& [key, entry] : conf) {
    if (!key.starts_with(kGroup)) continue;
    // sizeof counts the closing zero of kGroup, hence the minus 1: "pictures/fit" becomes "fit".
    const std::string name = key.substr(sizeof kGroup - 1);
    for (std::string_view known : kKeys) {
      if (name == known) values.emplace_back(name, entry);
    }
  }
  return values;
}

// Sets `values` over `settings`: the presets among them first, then the rest in their
// order. A bad value leaves `settings` as it was and becomes a problem; the rest go on.
std::vector<SettingProblem> ApplyEach(
    PictureSettings& settings, const std::vector<std::pair<std::string, ConfEntry>>& values) {
  std::vector<SettingProblem> problems;
  // Two passes over the same list, since a preset overwrites values such as max-main. Given
  // max-main 3 and then preset shopee, the preset's 8 is set first and the 3 then replaces it.
  for (const bool presets : {true, false}) {
    for (const auto& [key, entry] : values) {
      if ((key == "preset") != presets) continue;
      if (base::Result<void> set = SetPictureSetting(settings, key, entry.value); !set)
        problems.push_back({key, entry.line, entry.value, set.error()});
    }
  }
  return problems;
}

}  // namespace

std::string_view PresetName(PicturePreset preset) {
  for (const PresetRule& rule : kPresetRules) {
    if (rule.preset == preset) return rule.name;
  }
  // Reached for kCustom, which has no rule.
  return "custom";
}

bool PictureKinds::Has(PictureKind kind) const {
  // A kind that is neither SKU nor main falls to the description flag; Set below maps kinds the
  // same way and the two must agree.
  return kind == PictureKind::kSku ? sku : kind == PictureKind::kMain ? main : desc;
}

void PictureKinds::Set(PictureKind kind, bool on) {
  (kind == PictureKind::kSku ? sku : kind == PictureKind::kMain ? main : desc) = on;
}

// Compares the settings by their text, plus the two fields the key leaves out. Fields with no
// effect do not count: a fit with one side 0 equals no fit at all, as both are written "none".
bool PictureSettings::operator==(const PictureSettings& other) const {
  return preset == other.preset && min_long_side == other.min_long_side &&
         PictureSettingsKey(*this) == PictureSettingsKey(other);
}

// Each branch reads the value into a local first and writes to `settings` only once it is known to
// be good. ApplyEach relies on this to go on after a bad value.
base::Result<void> SetPictureSetting(PictureSettings& settings, std::string_view key,
                                     std::string_view value) {
  const PictureTexts& texts = UserTexts().pictures;
  if (key == "preset") {
    if (value == "custom") {
      // Changes only the name; the values in force stay as they are.
      settings.preset = PicturePreset::kCustom;
      return {};
    }
    for (const PresetRule& rule : kPresetRules) {
      if (value == rule.name) {
        ApplyPreset(settings, rule);
        return {};
      }
    }
    return Refused(texts.setting_preset, value);
  }
  if (key == "caption-on" || key == "fit-on") {
    const std::optional<PictureKinds> kinds = Kinds(value);
    if (!kinds) return Refused(texts.setting_kinds, value);
    (key == "caption-on" ? settings.caption_on : settings.fit_on) = *kinds;
  } else if (key == "fit") {
    if (value == "none") {
      settings.fit_width = settings.fit_height = 0;
      return {};
    }
    const std::size_t x = value.find('x');
    // Without an "x" both sides are empty and the value is refused. The first "x" splits, so
    // "1200x1200x" fails on its second number.
    const std::optional<std::uint64_t> width =
        x == std::string_view::npos ? std::nullopt : Number(value.substr(0, x));
    const std::optional<std::uint64_t> height =
        x == std::string_view::npos ? std::nullopt : Number(value.substr(x + 1));
    // A side of 0 is refused here, because no fit is spelled "none". The upper bound is checked on
    // the 64-bit number, before the casts to int below could cut it short.
    if (!width || !height || *width < 1 || *height < 1 || *width > kMaxPictureSide ||
        *height > kMaxPictureSide) {
      return Refused(texts.setting_fit, value);
    }
    settings.fit_width = int(*width);
    settings.fit_height = int(*height);
  } else if (key == "desc-max-width") {
    const std::optional<std::uint64_t> width = Number(value);
    // 0 is accepted and means no limit, unlike a side of fit.
    if (!width || *width > kMaxPictureSide) return Refused(texts.setting_width, value);
    settings.desc_max_width = int(*width);
  } else if (key == "pad-colour") {
    const std::optional<imaging::Rgb> colour = ColourFromText(value);
    if (!colour) return Refused(texts.setting_pad, value);
    settings.pad = *colour;
  } else if (key == "max-file-size") {
    const std::optional<std::uint64_t> bytes = FileSize(value);
    if (!bytes) return Refused(texts.setting_file_size, value);
    settings.max_file_bytes = *bytes;
  } else if (key == "max-main" || key == "max-sku" || key == "max-desc") {
    const std::optional<std::uint64_t> count = Number(value);
    if (!count || *count > kMaxPictureCount) return Refused(texts.setting_count, value);
    (key == "max-main"  ? settings.max_main
     : key == "max-sku" ? settings.max_sku
                        : settings.max_desc) = int(*count);
  } else if (key == "names") {
    const std::optional<NameScheme> scheme = NameSchemeFromName(value);
    if (!scheme) return Refused(texts.setting_names, value);
    settings.naming.scheme = *scheme;
  } else if (key == "name-sku-by-value") {
    if (value != "on" && value != "off") return Refused(texts.setting_on_off, value);
    settings.naming.sku_by_value = value == "on";
  } else {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      texts.setting_unknown + std::string(key));
  }
  return {};
}

base::Result<void> ApplyPictureSettings(
    PictureSettings& settings,
    const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::pair<std::string, ConfEntry>> entries;
  for (const auto& [key, value] : values) entries.push_back({key, ConfEntry{value, 0}});
  // Works on a copy, so that one bad value leaves the caller's settings wholly unchanged, even if
  // earlier values were good.
  PictureSettings changed = settings;
  std::vector<SettingProblem> problems = ApplyEach(changed, entries);
  // The first problem in the order of applying: a bad preset is reported ahead of a bad value
  // listed before it.
  if (!problems.empty()) return std::unexpected(std::move(problems.front().error));
  settings = changed;
  return {};
}

base::Result<PictureSettings> PictureSettingsFrom(
    const std::map<std::string, std::string>& conf) {
  std::map<std::string, ConfEntry> entries;
  // These values carry no line numbers, so 0 stands in; only the error of a problem is passed on.
  for (const auto& [key, value] : conf) entries.emplace(key, ConfEntry{value, 0});
  PictureSettings settings;
  std::vector<SettingProblem> problems = ApplyEach(settings, PictureValues(entries));
  if (!problems.empty()) return std::unexpected(std::move(problems.front().error));
  return settings;
}

KeptPictureSettings PictureSettingsKeeping(const std::map<std::string, ConfEntry>& conf) {
  KeptPictureSettings kept;
  kept.problems = ApplyEach(kept.settings, PictureValues(conf));
  // Problems arrive with presets first and then by key, the order of the map, so they are put back
  // in line order.
  InFileOrder(kept.problems);
  return kept;
}

std::map<std::string, std::string> PictureSettingValues(const PictureSettings& settings) {
  // "#rrggbb" is 7 characters and needs one more for the closing zero.
  char pad[8];
  std::snprintf(pad, sizeof pad, "#%02x%02x%02x", settings.pad.red, settings.pad.green,
                settings.pad.blue);
  const bool fits = settings.fit_width > 0 && settings.fit_height > 0;
  // The map sorts by key, so the text built from it does not depend on the order written here.
  // Sizes are written in plain bytes: a cap entered as "2M" comes back as "2097152".
  return {
      {"preset", std::string(PresetName(settings.preset))},
      {"caption-on", KindsText(settings.caption_on)},
      {"fit", fits ? std::to_string(settings.fit_width) + "x" +
                         std::to_string(settings.fit_height)
                   : "none"},
      {"fit-on", KindsText(settings.fit_on)},
      {"desc-max-width", std::to_string(settings.desc_max_width)},
      {"pad-colour", pad},
      {"max-file-size", std::to_string(settings.max_file_bytes)},
      {"max-main", std::to_string(settings.max_main)},
      {"max-sku", std::to_string(settings.max_sku)},
      {"max-desc", std::to_string(settings.max_desc)},
      {"names", std::string(NameSchemeName(settings.naming.scheme))},
      {"name-sku-by-value", settings.naming.sku_by_value ? "on" : "off"},
  };
}

bool CaptionOn(const PictureSettings& settings, PictureKind kind) {
  return settings.caption_on.Has(kind);
}

imaging::PictureShape ShapeFor(const PictureSettings& settings, PictureKind kind) {
  imaging::PictureShape shape;
  shape.pad = settings.pad;
  // A kind outside fit-on keeps the shape's own default size, though it still gets the pad colour.
  if (settings.fit_on.Has(kind)) {
    shape.fit_width = settings.fit_width;
    shape.fit_height = settings.fit_height;
  }
  if (kind == PictureKind::kDesc) shape.max_width = settings.desc_max_width;
  return shape;
}

std::shared_ptr<const imaging::CaptionStyle> StyleFor(
    const PictureSettings& settings, PictureKind kind,
    std::shared_ptr<const imaging::CaptionStyle> style) {
  // Made once, on the first call, and never destroyed, so every caller shares one object and it
  // stays usable while the program exits.
  static const auto* const kNothing = new std::shared_ptr<const imaging::CaptionStyle>(
      std::make_shared<const imaging::CaptionStyle>());
  return CaptionOn(settings, kind) ? std::move(style) : *kNothing;
}

int MaxOfKind(const PictureSettings& settings, PictureKind kind) {
  // A kind without a limit of its own gives 0, which means all.
  return kind == PictureKind::kSku    ? settings.max_sku
         : kind == PictureKind::kMain ? settings.max_main
         : kind == PictureKind::kDesc ? settings.max_desc
                                      : 0;
}

// Two routes to the same values give the same key: choosing a preset, or entering each of its
// values by hand.
std::string PictureSettingsKey(const PictureSettings& settings) {
  std::string key;
  for (const auto& [name, value] : PictureSettingValues(settings)) {
    if (name != "preset") key += name + "=" + value + ";";
  }
  return key;
}

std::string PictureRecipe(std::string_view caption, const imaging::CaptionStyle& style,
                          const PictureSettings& settings) {
  const imaging::CaptionStyle built_in = imaging::DefaultCaptionStyle(caption);
  // A logo alone is enough to make the style differ, whatever its size or content.
  const bool plain_style =
      style.text == built_in.text && !style.logo &&
      style.colour.red == built_in.colour.red &&
      style.colour.green == built_in.colour.green &&
      style.colour.blue == built_in.colour.blue && style.position == built_in.position &&
      style.opacity == built_in.opacity && style.size_percent == built_in.size_percent;
  const std::string pictures = PictureSettingsKey(settings);
  if (plain_style && pictures == PictureSettingsKey(PictureSettings{}))
    return std::string(caption);
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", style.colour.red,
                style.colour.green, style.colour.blue);
  std::string logo = "none";
  if (style.logo) {
    const imaging::Raster& raster = *style.logo;
    // The dimensions go in beside the digest because the pixel bytes do not tell the shape: 2x8
    // and 4x4 can hold the same bytes.
    logo =
        std::to_string(raster.width) + "x" + std::to_string(raster.height) + ":" +
        base::Sha256Hex(std::string_view(
            reinterpret_cast<const char*>(raster.pixels.data()), raster.pixels.size()));
  }
  // The caption stays in front unchanged, and the line break divides it from the rest. The
  // position is written as its enumerator's number, so reordering that enum would change existing
  // recipes and have the pictures made again.
  return std::string(caption) + "\n" + "text=" + style.text + ";colour=" + colour +
         ";position=" + std::to_string(int(style.position)) +
         ";opacity=" + std::to_string(style.opacity) +
         ";size=" + std::to_string(style.size_percent) + ";logo=" + logo + ";" + pictures;
}

}  // namespace harvest
