// base/wide_path.h: on Windows, the engine's paths are byte strings in the system's
// ANSI code page, as the narrow Windows calls and the C runtime's fopen take them
// (GBK on a Simplified-Chinese system). The Windows seams convert them to UTF-16 and
// call the wide functions, which also handle a GBK trail byte that equals "\" right.
// Built on Windows only.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `ansi` (ANSI code page bytes) as UTF-16. Empty gives empty. Any thread.
std::wstring WidePath(std::string_view ansi);

// `wide` in the ANSI code page. A character the code page cannot hold becomes "?"
// and sets *lossy when given; such a path names no file. Any thread.
std::string AnsiPath(std::wstring_view wide, bool* lossy = nullptr);

}  // namespace base
