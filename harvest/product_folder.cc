#include "harvest/product_folder.h"

#include <filesystem>
#include <system_error>

#include "base/ensure_folder.h"
#include "base/system_path.h"

namespace harvest {

base::Result<void> MakeFolderFor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  return base::MakeFolder(path.substr(0, slash));
}

void RemoveFolderIfEmpty(const std::string& folder) {
  std::error_code error;
  // remove() takes an empty folder only; is_empty first, so a folder that filled
  // meanwhile is not even tried.
  const std::filesystem::path path = base::FsPath(folder);
  if (std::filesystem::is_directory(path, error) &&
      std::filesystem::is_empty(path, error))
    std::filesystem::remove(path, error);
}

}  // namespace harvest
