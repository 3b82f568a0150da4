#include "harvest/product_folder.h"

#include <filesystem>
#include <system_error>

#include "base/ensure_folder.h"

namespace harvest {

base::Result<void> MakeFolderFor(const base::SystemPath& path) {
  const std::string& native = path.native();
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  return base::MakeFolder(native.substr(0, slash));
}

void RemoveFolderIfEmpty(const base::SystemPath& folder) {
  std::error_code error;
  // remove() takes an empty folder only; is_empty first, so a folder that filled
  // meanwhile is not even tried.
  const std::filesystem::path path = folder.fs();
  if (std::filesystem::is_directory(path, error) &&
      std::filesystem::is_empty(path, error))
    std::filesystem::remove(path, error);
}

}  // namespace harvest
