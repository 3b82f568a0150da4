// base/ensure_folder.h: making a folder with its missing parents.
#pragma once

#include <string>

#include "base/result.h"

namespace base {

// Makes the folder at `path` and every missing parent, outermost first. A folder that
// already exists is left alone; one that cannot be made is passed over in silence, and
// the folders inside it are not attempted. Fails only for an empty path, with the
// detail "Unable to create directory". `path` is a byte string; "/" separates. Any
// thread.
Result<void> EnsureFolder(const std::string& path);

}  // namespace base
