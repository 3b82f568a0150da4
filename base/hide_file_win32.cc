/*
 * Adds the hidden attribute to a file that exists.
 */
#include <windows.h>

#include "base/hide_file.h"
#include "base/wide_path.h"

namespace base {

void HideFile(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Setting replaces the whole set, so the attributes read above are passed along.
  SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace base
