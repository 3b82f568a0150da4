#include "imaging/font_folder_lookup.h"

#include <cstdio>

namespace imaging {
namespace {

struct KnownFont {
  const char* file;
  int index;
  const char* family;
};

// Regular weights only: the caption is drawn upright and regular.
constexpr KnownFont kKnownFonts[] = {
    {"msyh.ttc", 0, "Microsoft YaHei"},
    {"msyh.ttf", 0, "Microsoft YaHei"},
    {"Deng.ttf", 0, "DengXian"},
    {"simhei.ttf", 0, "SimHei"},
    {"simsun.ttc", 0, "SimSun"},
    // The collection orders its faces Japanese, Korean, Simplified, Traditional, Hong
    // Kong: the same file draws different glyphs per face.
    {"NotoSansCJK-Regular.ttc", 2, "Noto Sans CJK SC"},
    {"NotoSansSC-Regular.otf", 0, "Noto Sans SC"},
    {"NotoSansCJKsc-Regular.otf", 0, "Noto Sans CJK SC"},
};

constexpr KnownFont kFallbackFonts[] = {
    {"segoeui.ttf", 0, "Segoe UI"},
    {"arial.ttf", 0, "Arial"},
    {"tahoma.ttf", 0, "Tahoma"},
    {"LeelawUI.ttf", 0, "Leelawadee UI"},
    {"seguisym.ttf", 0, "Segoe UI Symbol"},
    {"seguiemj.ttf", 0, "Segoe UI Emoji"},
};

// A file that opens and yields its first bytes: a folder or an unreadable file of
// the right name does not count.
bool IsReadable(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char head[4];
  const bool read = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  return read;
}

}  // namespace

base::Result<FontFile> FindCaptionFontIn(const std::vector<std::string>& folders) {
  for (const KnownFont& known : kKnownFonts) {
    for (const std::string& folder : folders) {
      std::string path = folder + known.file;
      if (IsReadable(path)) return FontFile{std::move(path), known.index, known.family};
    }
  }
  std::string searched;
  for (const std::string& folder : folders)
    searched += (searched.empty() ? "" : ", ") + folder;
  return base::Fail(
      base::ErrorCode::kUnsupported,
      "no Simplified-Chinese font in " + (searched.empty() ? "no folder" : searched));
}

std::vector<FontFile> FallbackFontsIn(const std::vector<std::string>& folders) {
  std::vector<FontFile> fonts;
  for (const KnownFont& known : kFallbackFonts) {
    for (const std::string& folder : folders) {
      if (std::string path = folder + known.file; IsReadable(path)) {
        fonts.push_back(FontFile{std::move(path), known.index, known.family});
        break;
      }
    }
  }
  return fonts;
}

}  // namespace imaging
