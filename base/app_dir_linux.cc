#include <unistd.h>

#include <climits>
#include <string>

#include "base/app_dir.h"

namespace base {

std::string AppDir() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return "./";
  path.resize(static_cast<std::size_t>(length));
  // "/velmar" in the root gives "/", so the root also ends in the separator.
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace base
