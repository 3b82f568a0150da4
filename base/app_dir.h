// base/app_dir.h: the folder of the running executable.
#pragma once

#include <string>

namespace base {

// The folder that holds the running executable, ending in the system's separator: "/"
// on Linux, "\" on Windows, where the path is in the ANSI code page (a folder whose
// name that code page cannot spell is given by its short 8.3 name where the volume
// keeps one). Any thread.
std::string AppDir();

}  // namespace base
