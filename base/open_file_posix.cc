/*
 * Hands path and mode to std::fopen unchanged.
 */
#include "base/open_file.h"

namespace base {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace base
