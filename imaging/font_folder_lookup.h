// imaging/font_folder_lookup.h: the caption face picked by file name from fonts
// folders, where a system has no font configuration to ask (Windows: the fonts folder
// holds each font under a fixed file name).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "imaging/font_lookup.h"

namespace imaging {

// The first readable file of this list, looked for in each of `folders` (paths ending
// in a separator, searched in order for each name before the next name):
// "msyh.ttc" and "msyh.ttf" (Microsoft YaHei), then the other Simplified-Chinese
// faces Windows ships or users install: "Deng.ttf" (DengXian), "simhei.ttf" (SimHei),
// "simsun.ttc" (SimSun), "NotoSansCJK-Regular.ttc" (its Simplified-Chinese face,
// index 2), "NotoSansSC-Regular.otf", "NotoSansCJKsc-Regular.otf". Fails with
// kUnsupported, the folders named in the detail, when none is there. Paths are byte
// strings as the C runtime's fopen takes them. Any thread.
base::Result<FontFile> FindCaptionFontIn(const std::vector<std::string>& folders);

// The readable files of the fallback list, in order, each from the first of `folders`
// that holds it: "segoeui.ttf" (Latin, Vietnamese), "arial.ttf", "tahoma.ttf" (also
// Thai), "LeelawUI.ttf" (Thai), "seguisym.ttf" (symbols), "seguiemj.ttf" (emoji
// outlines). Any thread.
std::vector<FontFile> FallbackFontsIn(const std::vector<std::string>& folders);

}  // namespace imaging
