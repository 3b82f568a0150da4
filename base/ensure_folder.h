// base/ensure_folder.h: making a folder with its missing parents.
#pragma once

#include <string>

#include "base/result.h"

namespace base {

// Makes the folder at `path` and every missing parent, outermost first; a folder that
// already exists is left alone. Fails with kInvalidArgument for an empty path and kIo,
// naming the folder and the system's reason, for the first folder that cannot be made
// (or a file standing in its place); the folders inside it are not attempted. `path`
// is base::SystemPath's native form; "/" separates (on Windows "\" too). Any thread.
Result<void> MakeFolder(const std::string& path);

// MakeFolder in silence: a folder that cannot be made is passed over. Fails only for
// an empty path, with the detail "Unable to create directory".
Result<void> EnsureFolder(const std::string& path);

}  // namespace base
