// imaging/font_lookup.h: which font file the caption is drawn with, found through
// the system's font configuration (fontconfig on Linux) or, on Windows, by file name
// in the fonts folders (font_folder_lookup.h).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace imaging {

struct FontFile {
  std::string path;
  int index = 0;       // face index inside a collection (.ttc)
  std::string family;  // the family name the font gives first
};

// The caption face: "Microsoft YaHei" (also asked for as "微软雅黑") when it is
// installed, otherwise the system's preferred Simplified-Chinese sans-serif
// (on Debian with fonts-noto-cjk: Noto Sans CJK SC; on Windows the first face of
// FindCaptionFontIn's list in the system's, then the user's fonts folder); regular
// weight, upright. Fails
// with kUnsupported when no installed font covers Simplified Chinese. Any thread.
base::Result<FontFile> FindCaptionFont();

// Fonts that may draw `code_point` where the caption face has no glyph for it, best
// first: on Linux the scalable, monochrome faces fontconfig sorts first for a
// character set holding it (colour bitmap faces such as emoji fonts are left out, a
// caption is drawn in one colour); on Windows a fixed list of faces Windows ships for
// Latin, Vietnamese, Thai and symbols, wherever they are installed. Whether a face
// really holds the glyph is for the caller to check. Empty when nothing may draw it.
// Any thread.
std::vector<FontFile> FallbackFontsFor(char32_t code_point);

}  // namespace imaging
