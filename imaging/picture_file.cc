/*
 * Forwards both calls to the base file helpers, adding only the size bound on reads; results pass
 * through unchanged.
 */
#include "imaging/picture_file.h"

#include "base/read_file.h"
#include "base/replace_file.h"

namespace imaging {

base::Result<std::string> ReadPictureFile(const std::string& path) {
  return base::ReadFile(path, kMaxPictureFileBytes);
}

base::Result<void> ReplacePictureFile(const std::string& path, std::string_view bytes) {
  return base::ReplaceFile(path, bytes);
}

}  // namespace imaging
