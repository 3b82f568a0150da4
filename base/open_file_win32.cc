/*
 * Opens a file through _wfopen, with path and mode both widened first.
 */
#include <wchar.h>

#include <cerrno>

#include "base/open_file.h"
#include "base/wide_path.h"

namespace base {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::wstring wide = WidePath(path);
  // Refused before _wfopen, with errno set by hand for the caller.
  if (wide.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // The modes are ASCII.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(wide.c_str(), wide_mode.c_str());
}

}  // namespace base
