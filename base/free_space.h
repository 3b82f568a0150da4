// base/free_space.h: how much room the file system holding a folder has left.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace base {

// Bytes an unprivileged writer may still use on the file system of `path` (a folder
// or a file). Fails with kIo, naming the path and the system's reason, when it cannot
// be asked. Any thread.
Result<std::uint64_t> FreeBytes(const std::string& path);

}  // namespace base
