// base/open_file.h: std::fopen for a path in the engine's form (base/system_path.h),
// which the C runtime on Windows would read in the ANSI code page.
#pragma once

#include <cstdio>
#include <string>

namespace base {

// std::fopen(path, mode): null with errno set on failure. Windows: _wfopen on the
// path's UTF-16. Any thread.
std::FILE* OpenFile(const std::string& path, const char* mode);

}  // namespace base
