#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <vector>

#include "imaging/font_lookup.h"

namespace imaging {
namespace {

// Fontconfig always answers a match with some font, DejaVu Sans for a family it does
// not have, so every answer is checked before it counts.
constexpr const char* kPreferredFamilies[] = {"Microsoft YaHei", "微软雅黑"};
constexpr const char* kFallbackFamily = "sans-serif";
constexpr const char* kLanguage = "zh-cn";

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

const FcChar8* Text(const char* text) { return reinterpret_cast<const FcChar8*>(text); }

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;

// Returns the closest font fontconfig has, which may be of another family entirely; callers must
// check it. Null when the pattern cannot be made or nothing matches.
Pattern Match(FcConfig* config, const char* family) {
  Pattern wanted(FcPatternCreate());
  if (!wanted) return nullptr;
  FcPatternAddString(wanted.get(), FC_FAMILY, Text(family));
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
  if (FcLangSet* languages = FcLangSetCreate()) {
    FcLangSetAdd(languages, Text(kLanguage));
    // The pattern keeps its own copy, so the set is released right after.
    FcPatternAddLangSet(wanted.get(), FC_LANG, languages);
    FcLangSetDestroy(languages);
  }
  // Fontconfig expects both substitutions before a match: the first applies the configuration's
  // rules, such as aliases for sans-serif, and the second fills in properties still unset.
  FcConfigSubstitute(config, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(config, wanted.get(), &result));
}

bool HasFamily(const FcPattern& font, const char* family) {
  FcChar8* name = nullptr;
  // A font may list its family in several languages, so each name is tried; asking past the last
  // one ends the loop.
  for (int i = 0; FcPatternGetString(&font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, Text(family)) == 0) return true;
  }
  return false;
}

// Demands an exact language match: a font that lists Chinese for another territory only compares
// as different and is refused.
bool CoversChinese(const FcPattern& font) {
  FcLangSet* languages = nullptr;
  return FcPatternGetLangSet(&font, FC_LANG, 0, &languages) == FcResultMatch &&
         FcLangSetHasLang(languages, Text(kLanguage)) == FcLangEqual;
}

base::Result<FontFile> ToFontFile(const FcPattern& font) {
  FcChar8* path = nullptr;
  if (FcPatternGetString(&font, FC_FILE, 0, &path) != FcResultMatch) {
    return base::Fail(base::ErrorCode::kUnsupported, "matched font has no file",
                      base::Cause::kNoFont);
  }
  FontFile file;
  file.path = reinterpret_cast<const char*>(path);
  // The result can be ignored: without an index property the field stays 0, the first face.
  FcPatternGetInteger(&font, FC_INDEX, 0, &file.index);
  FcChar8* family = nullptr;
  if (FcPatternGetString(&font, FC_FAMILY, 0, &family) == FcResultMatch) {
    file.family = reinterpret_cast<const char*>(family);
  }
  return file;
}

// A property the font does not state counts as false.
bool IsTrue(const FcPattern& font, const char* property) {
  FcBool value = FcFalse;
  return FcPatternGetBool(&font, property, 0, &value) == FcResultMatch && value == FcTrue;
}

bool HoldsCodePoint(const FcPattern& font, char32_t code_point) {
  FcCharSet* characters = nullptr;
  return FcPatternGetCharSet(&font, FC_CHARSET, 0, &characters) == FcResultMatch &&
         FcCharSetHasChar(characters, code_point) == FcTrue;
}

struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

constexpr std::size_t kFallbacksPerCodePoint = 3;

}  // namespace

std::vector<FontFile> FallbackFontsFor(char32_t code_point) {
  // A configuration of our own for each lookup, as FindCaptionFont makes one: a kept one
  // would hold what fontconfig frees only with it. The caller asks once per character
  // the caption face lacks, and keeps the answer.
  static std::mutex lookup;
  // This lock is separate from the one in FindCaptionFont. It is taken before the configuration is
  // loaded, so the locals below are released while it is still held.
  std::lock_guard<std::mutex> lock(lookup);
  std::vector<FontFile> fonts;
  Config owned(FcInitLoadConfigAndFonts());
  FcConfig* config = owned.get();
  if (config == nullptr) return fonts;
  Pattern wanted(FcPatternCreate());
  FcCharSet* characters = FcCharSetCreate();
  // Either creation may have failed alone, and the character set has no owner object, so it is
  // freed by hand.
  if (!wanted || characters == nullptr) {
    if (characters != nullptr) FcCharSetDestroy(characters);
    return fonts;
  }
  FcCharSetAddChar(characters, code_point);
  FcPatternAddCharSet(wanted.get(), FC_CHARSET, characters);
  FcCharSetDestroy(characters);
  FcPatternAddString(wanted.get(), FC_FAMILY, Text(kFallbackFamily));
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
      FcFontSort(config, wanted.get(), FcFalse, nullptr, &result));
  if (!sorted) return fonts;
  for (int i = 0; i < sorted->nfont && fonts.size() < kFallbacksPerCodePoint; ++i) {
    const FcPattern& font = *sorted->fonts[i];
    // Sorting ranks by closeness and leaves in fonts without the character, so each one is tested.
    if (!HoldsCodePoint(font, code_point) || !IsTrue(font, FC_OUTLINE) ||
        IsTrue(font, FC_COLOR)) {
      continue;
    }
    // A font without a file is passed over and does not use up one of the three places.
    if (base::Result<FontFile> file = ToFontFile(font)) fonts.push_back(std::move(*file));
  }
  return fonts;
}

base::Result<FontFile> FindCaptionFont() {
  // A configuration of our own, released afterwards: the process-wide default one
  // belongs to the GUI toolkit, and fontconfig never frees it.
  static std::mutex lookup;
  std::lock_guard<std::mutex> lock(lookup);
  Config config(FcInitLoadConfigAndFonts());
  if (!config)
    return base::Fail(base::ErrorCode::kUnsupported, "fontconfig unavailable",
                      base::Cause::kNoFont);
  for (const char* family : kPreferredFamilies) {
    // If the family is not installed the match is some other font, which HasFamily turns down, and
    // the next name is tried.
    if (Pattern font = Match(config.get(), family); font && HasFamily(*font, family)) {
      return ToFontFile(*font);
    }
  }
  // A generic family has no name to compare, so language coverage decides here.
  if (Pattern font = Match(config.get(), kFallbackFamily); font && CoversChinese(*font)) {
    return ToFontFile(*font);
  }
  return base::Fail(base::ErrorCode::kUnsupported, "no font covers Simplified Chinese",
                    base::Cause::kNoFont);
}

}  // namespace imaging
