/*
 * Turns the block counts of statvfs into bytes.
 */
#include <sys/statvfs.h>

#include <cerrno>

#include "base/free_space.h"
#include "base/system_error.h"

namespace base {

Result<std::uint64_t> FreeBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0)
    return std::unexpected(SystemError("cannot ask the free space of " + path, errno));
  // f_bavail counts units of f_frsize bytes; the cast makes the product 64 bits wide.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace base
