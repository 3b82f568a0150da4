// base/app_dir.h: the folder of the running executable.
#pragma once

#include <string>

namespace base {

// The folder that holds the running executable (base/system_path.h's native form),
// ending in the system's separator: "/" on Linux, "\" on Windows (where a name that
// holds a lone UTF-16 surrogate is given by its short 8.3 name where the volume keeps
// one). Any thread.
std::string AppDir();

}  // namespace base
