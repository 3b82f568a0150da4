// base/app_dir.h: the folder of the running executable.
#pragma once

#include <string>

namespace base {

// The folder that holds the running executable, ending in "/". Any thread.
std::string AppDir();

}  // namespace base
