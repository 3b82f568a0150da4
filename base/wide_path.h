// base/wide_path.h: on Windows a path (base/system_path.h) is UTF-16, which the engine
// keeps as UTF-8. The Windows seams turn it into UTF-16 and call the wide functions
// (CreateFileW, CreateDirectoryW, MoveFileExW, FindFirstFileW, ...), so a name in any
// script works whatever the ANSI code page, and no byte of one is taken for "\".
// Built on Windows only.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `path` (UTF-8) as UTF-16. Empty gives empty; an ill-formed byte becomes U+FFFD,
// which names no file the engine made. Any thread.
std::wstring WidePath(std::string_view path);

// `wide`, as Windows gives a path, in the engine's form (UTF-8). A lone surrogate,
// which UTF-8 cannot hold, becomes U+FFFD and sets *lossy when given; such a path
// names no file. Any thread.
std::string NarrowPath(std::wstring_view wide, bool* lossy = nullptr);

}  // namespace base
